import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushMicrotasks } from "../testing";
import { pageReports } from "../../core/outboxReplay";
import { COPY, ENDPOINT, fakeTextService, memoryWindow, reopen, type FakeTextService } from "./durableTesting";
import { createDurableText, type DurableText } from "./durableText";
import { textPrint as servicePrint } from "../../../local-service/src/vault/writeBase";

/** The texts sent with the page as it went away, and the texts their writer knew the target to hold; newest last. */
const leaveWrites = vi.hoisted(() => [] as Array<{ body: string; base?: readonly string[] }>);

vi.mock("../../core/api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../core/api")>()),
  prepareLeaveWrites: async () => undefined,
  sendOnLeave: (_method: string, _path: string, body: string, _type?: string, _id?: string, base?: readonly string[]) => {
    leaveWrites.push({ body, base });
    return true;
  },
  queueWrite: async () => undefined,
}));

const OLD = "# Page\n\n- [ ] Existing\n";
const ONE = `${OLD}- [ ] One\n`;
const TWO = `${ONE}- [ ] Two\n`;
const THEIRS = `${OLD}- [ ] From another tab\n`;

/** The last write sent on leaving reaches the service, which refuses it when its base does not hold the service's text. */
function landLeaveWrite(service: FakeTextService): void {
  const { body, base } = leaveWrites.at(-1)!;
  if (!base || body === service.text || base.includes(servicePrint(service.text))) service.text = body;
}

/** A page opened on the service's text, as an editor opens it. */
function opened(service: FakeTextService): DurableText {
  const writer = service.writer();
  writer.opened(service.text);
  return writer;
}

describe("durable text", () => {
  beforeEach(() => {
    leaveWrites.length = 0;
    vi.stubGlobal("window", memoryWindow());
  });
  afterEach(() => vi.unstubAllGlobals());

  // What the next open of the page finds, after the page did `steps` and went away.
  it.each([
    {
      name: "a write whose reply never came lands after the newer text the page left with was lost: the newer text is sent again",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        void page.write(ONE).catch(() => undefined);
        await flushMicrotasks();
        page.changed(TWO);
        page.leave(TWO);
        service.outgoing[0]!.landUnanswered();
      },
      service: TWO,
      copies: [],
    },
    {
      name: "the page left while its write was out and the write landed: nothing is sent again and no copy is made",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        void page.write(ONE).catch(() => undefined);
        await flushMicrotasks();
        page.leave(ONE);
        service.outgoing[0]!.landUnanswered();
      },
      service: ONE,
      copies: [],
    },
    {
      name: "the page left with a change before its write: the write sent on leaving lands on the text the page read",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        page.leave(ONE);
        landLeaveWrite(service);
      },
      service: ONE,
      copies: [],
    },
    {
      name: "the page left with a change before its write while another writer changed the text: the write sent on leaving is refused, and the next open keeps both",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        service.text = THEIRS;
        page.leave(ONE);
        landLeaveWrite(service);
      },
      service: THEIRS,
      copies: [ONE],
    },
    {
      name: "a change kept but never sent is sent on the next open",
      steps: async (_service: FakeTextService, page: DurableText) => page.changed(ONE),
      service: ONE,
      copies: [],
    },
    {
      name: "a change kept but never sent, while another writer changed the text, goes to a copy",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        service.text = THEIRS;
      },
      service: THEIRS,
      copies: [ONE],
    },
    {
      name: "a second tab of the same browser kept its text after this tab's write went out: its text is not put over the first one's",
      steps: async (service: FakeTextService, page: DurableText) => {
        const other = opened(service);
        page.changed(ONE);
        void page.write(ONE).catch(() => undefined);
        other.changed(THEIRS);
        await flushMicrotasks();
        service.outgoing[0]!.land();
      },
      service: ONE,
      copies: [THEIRS],
    },
    {
      name: "a change made after a queued text that the outbox kept in a copy joins that copy: the next open makes no second copy",
      steps: async (service: FakeTextService, page: DurableText) => {
        page.changed(ONE);
        const queued = page.write(ONE);
        await flushMicrotasks();
        service.outgoing[0]!.queue();
        expect(await queued).toBe("queued");
        page.changed(TWO);
        const unfollow = page.follow({ conflict: (conflict) => void page.keepInCopy(TWO, conflict) });
        // The outbox finds the page changed elsewhere and keeps the queued text in a copy.
        service.text = THEIRS;
        service.copies.push(ONE);
        pageReports.settled!(ENDPOINT, ONE);
        pageReports.copied!({ endpoint: ENDPOINT, mutationId: "q", text: ONE, theirs: THEIRS, copy: COPY });
        await flushMicrotasks();
        unfollow();
      },
      service: THEIRS,
      copies: [TWO],
    },
  ])("$name", async ({ steps, service: expected, copies }) => {
    const service = fakeTextService(OLD, { hold: true });
    const page = opened(service);
    await steps(service, page);
    await flushMicrotasks();
    const next = await reopen(service);
    expect(service.text).toBe(expected);
    expect(next.shown).toBe(expected);
    expect(service.copies).toEqual(copies);
  });

  it("a text whose reply never came, found on the service at the next write, is not taken for a change made elsewhere", async () => {
    const service = fakeTextService(OLD, { hold: true });
    const page = opened(service);
    page.changed(ONE);
    const first = page.write(ONE);
    await flushMicrotasks();
    service.outgoing[0]!.landUnanswered();
    await expect(first).rejects.toThrow("Failed to fetch");
    page.changed(TWO);
    service.hold = false;
    expect(await page.write(TWO)).toBe("saved");
    expect(service.text).toBe(TWO);
    expect(service.copies).toEqual([]);
  });

  it("a text the page left with, found on the service when the page is shown again, is not taken for a change made elsewhere", async () => {
    const service = fakeTextService(OLD);
    const page = opened(service);
    page.changed(ONE);
    page.leave(ONE);
    landLeaveWrite(service);
    page.changed(TWO);
    expect(await page.write(TWO)).toBe("saved");
    expect(service.text).toBe(TWO);
  });

  it("a text written in another tab is not overwritten: the person's text goes to a copy and the other text is shown", async () => {
    const service = fakeTextService(OLD);
    const page = opened(service);
    const other = opened(service);
    expect(await other.write(THEIRS)).toBe("saved");
    page.changed(ONE);
    expect(await page.write(ONE)).toEqual({ theirs: THEIRS, copy: COPY });
    expect(service.text).toBe(THEIRS);
    expect(service.copies).toEqual([ONE]);
    expect((await reopen(service)).shown).toBe(THEIRS);
    expect(service.copies).toEqual([ONE]);
  });

  it("a text another tab left to the outbox, once delivered, is still a change made elsewhere here; the tab that queued it hears it saved", async () => {
    const service = fakeTextService(OLD);
    const page = opened(service);
    const other = opened(service);
    const saved = { page: [] as string[], other: [] as string[] };
    page.follow({ saved: (text) => saved.page.push(text) });
    other.follow({ saved: (text) => saved.other.push(text) });
    other.changed(THEIRS);
    await other.leaveFailed(THEIRS);
    // The outbox, shared by the tabs, sends it and tells every page that follows the file.
    service.text = THEIRS;
    pageReports.delivered!({ method: "PUT", endpoint: ENDPOINT, mutationId: "q", text: THEIRS });
    expect(saved).toEqual({ page: [], other: [THEIRS] });
    page.changed(ONE);
    expect(await page.write(ONE)).toEqual({ theirs: THEIRS, copy: COPY });
    expect(service.text).toBe(THEIRS);
    expect(service.copies).toEqual([ONE]);
  });

  it("a copy that cannot take the newer text fails the write before the other text is taken: the next try keeps the newer text in a second copy", async () => {
    let onService = THEIRS;
    const copies: string[] = [];
    const page = createDurableText({
      endpoint: ENDPOINT,
      read: async () => onService,
      put: async (text) => void (onService = text),
      keepCopy: async (mine, at) => {
        if (at !== undefined) throw new Error("api 500");
        copies.push(mine);
        return COPY;
      },
    });
    page.opened(OLD);
    await expect(page.write(ONE, () => TWO)).rejects.toThrow("api 500");
    expect(await page.write(TWO, () => TWO)).toEqual({ theirs: THEIRS, copy: COPY });
    expect(onService).toBe(THEIRS);
    expect(copies).toEqual([ONE, TWO]);
  });

  it("a change taken back after a refused write stays taken back; once the page has left, the text it left with stays kept", async () => {
    const service = fakeTextService(OLD, { hold: true });
    const seen = opened(service);
    seen.changed(ONE);
    const refused = seen.write(ONE);
    await flushMicrotasks();
    service.outgoing[0]!.refuse();
    await expect(refused).rejects.toThrow("api 500");
    seen.reverted(OLD);
    expect((await reopen(service)).shown).toBe(OLD);
    expect(service.text).toBe(OLD);

    service.hold = true;
    const gone = opened(service);
    gone.changed(ONE);
    const cut = gone.write(ONE);
    await flushMicrotasks();
    gone.leave(ONE);
    service.outgoing[0]!.lose();
    await expect(cut).rejects.toThrow("Failed to fetch");
    gone.reverted(OLD);
    expect((await reopen(service)).shown).toBe(ONE);
    expect(service.text).toBe(ONE);
    expect(service.copies).toEqual([]);
  });
});
