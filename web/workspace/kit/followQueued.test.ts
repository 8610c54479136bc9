// A text typed offline is queued with the texts its writer knew; when the outbox replays it,
// what the service holds decides: the text is sent, or kept in a copy beside a file changed
// elsewhere. Either way the editor's indicator leaves "queued" and the editor hears of a copy.
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../core/tokens", () => ({ getAccessToken: async () => "tok" }));

import { apiPutText, DEFAULT_TEXT_TYPE } from "../../core/api";
import { vaultFileEndpoint } from "../../core/conflictCopies";
import { newMutationId } from "../../core/mutationId";
import { drop, list } from "../../core/outbox";
import { pageReports, replayPass } from "../../core/outboxReplay";
import { createAutosave } from "./autosave";
import { memoryWindow } from "./durableTesting";
import { createDurableText, type WriteConflict } from "./durableText";
import { followQueuedWrites } from "./followQueued";

const NOTE = "notes/plan.md";
const BASE = "# Plan\n";
const MINE = "# Plan\n- typed offline\n";
const THEIRS = "# Plan\n- written on the phone\n";

/** The service's vault as the replay and the editor see it; every request fails while the browser is offline. */
function vaultService(files: Record<string, string>, network: { onLine: boolean }) {
  const held = new Map(Object.entries(files));
  const fetchMock = vi.fn<typeof fetch>(async (input, init) => {
    if (!network.onLine) throw new TypeError("Failed to fetch");
    const path = new URL(String(input), "http://m.test").searchParams.get("path") ?? "";
    if ((init?.method ?? "GET") === "GET") return held.has(path) ? new Response(held.get(path)) : new Response("", { status: 404 });
    held.set(path, String(init?.body));
    return new Response("{}", { status: 200 });
  });
  return { held, fetchMock };
}

/** Every queued write replayed once against `service`, as the page's outbox does. */
const replay = (service: ReturnType<typeof vaultService>) =>
  replayPass({ list: () => list(), drop: (id) => drop(id), bump: async () => undefined, fetch: service.fetchMock, token: async () => "tok", ...pageReports });

/** An editor of NOTE as the notes view builds one: its durable text and autosave, following its queued writes. */
function followedNote(
  service: ReturnType<typeof vaultService>,
  { delayMs, beforeRead = async () => undefined, keepCopy }: { delayMs: number; beforeRead?: () => Promise<void>; keepCopy: (mine: string, at?: string) => Promise<string> },
) {
  const endpoint = vaultFileEndpoint(NOTE);
  const durable = createDurableText({
    endpoint,
    file: NOTE,
    read: async () => {
      await beforeRead();
      return (await service.fetchMock(endpoint)).text();
    },
    put: async (text) => void (await apiPutText(endpoint, text, DEFAULT_TEXT_TYPE, newMutationId())),
    keepCopy,
  });
  durable.opened(BASE);
  const autosave = createAutosave({
    delayMs,
    events: null,
    write: async (text) => ((await durable.write(text)) === "queued" ? "queued" : undefined),
  });
  const conflicts: WriteConflict[] = [];
  followQueuedWrites(durable, autosave, (conflict) => void conflicts.push(conflict));
  return { autosave, conflicts, durable };
}

describe("an editor follows the text it left queued", () => {
  const network = { onLine: false };
  beforeEach(() => {
    network.onLine = false;
    vi.stubGlobal("window", memoryWindow());
    vi.stubGlobal("navigator", network);
  });
  afterEach(async () => {
    vi.unstubAllGlobals();
    for (const entry of await list()) await drop(entry.id!);
  });

  it.each([
    { name: "unchanged on the service: the text is sent", meanwhile: null, note: MINE, copy: null },
    { name: "changed elsewhere meanwhile: both texts are kept and the editor is told where", meanwhile: THEIRS, note: THEIRS, copy: "notes/plan-conflict.md" },
  ])("$name, and the indicator goes from queued to saved", async ({ meanwhile, note, copy }) => {
    const service = vaultService({ [NOTE]: BASE }, network);
    vi.stubGlobal("fetch", service.fetchMock);
    const { autosave, conflicts } = followedNote(service, { delayMs: 900, keepCopy: async () => "never used here" });

    autosave.change(MINE);
    await autosave.flush();
    expect(autosave.state.value).toBe("queued");
    if (meanwhile) service.held.set(NOTE, meanwhile);

    network.onLine = true;
    await replay(service);

    expect(service.held.get(NOTE)).toBe(note);
    if (copy) expect(service.held.get(copy)).toBe(MINE);
    expect(conflicts).toEqual(copy ? [{ theirs: THEIRS, copy }] : []);
    expect(autosave.state.value).toBe("saved");
    expect(await list()).toEqual([]);
  });

  it("two tabs offline on one note: each tab's text is kept (the earlier queued in the note, the later in a copy) and each indicator follows its own write", async () => {
    const FROM_A = "# Plan\n- typed offline in tab A\n";
    const FROM_B = "# Plan\n- typed offline in tab B\n";
    const service = vaultService({ [NOTE]: BASE }, network);
    vi.stubGlobal("fetch", service.fetchMock);
    const a = followedNote(service, { delayMs: 900, keepCopy: async () => "never used here" });
    const b = followedNote(service, { delayMs: 900, keepCopy: async () => "never used here" });

    a.autosave.change(FROM_A);
    await a.autosave.flush();
    b.autosave.change(FROM_B);
    await b.autosave.flush();
    // Each tab coalesces its own texts: a second text of tab A replaces only tab A's first.
    a.autosave.change(`${FROM_A}- more\n`);
    await a.autosave.flush();
    expect((await list()).map((e) => (e.payload as { __text: string }).__text)).toEqual([FROM_B, `${FROM_A}- more\n`]);
    expect([a.autosave.state.value, b.autosave.state.value]).toEqual(["queued", "queued"]);

    network.onLine = true;
    await replay(service);

    expect(Object.fromEntries(service.held)).toEqual({ [NOTE]: FROM_B, "notes/plan-conflict.md": `${FROM_A}- more\n` });
    expect(b.conflicts).toEqual([]);
    expect(a.conflicts).toEqual([{ theirs: FROM_B, copy: "notes/plan-conflict.md" }]);
    expect([a.autosave.state.value, b.autosave.state.value]).toEqual(["saved", "saved"]);
    expect(await list()).toEqual([]);
  });

  const FIRST = "# Plan\n- typed offline\n";
  const NEWER = `${FIRST}- typed just before the reload\n`;
  it.each([
    { name: "the reopened page's newer text lands over the tab's own queued one, with no copy", meanwhile: null, held: { [NOTE]: NEWER } },
    {
      name: "with the note changed elsewhere meanwhile, the tab's newest text goes to one copy",
      meanwhile: THEIRS, held: { [NOTE]: THEIRS, "notes/plan-conflict.md": NEWER },
    },
  ])("a reload of a tab whose text waits in the outbox: $name", async ({ meanwhile, held }) => {
    const service = vaultService({ [NOTE]: BASE }, network);
    vi.stubGlobal("fetch", service.fetchMock);
    const before = followedNote(service, { delayMs: 900, keepCopy: async () => "never used here" });
    before.autosave.change(FIRST);
    await before.autosave.flush();
    expect(before.autosave.state.value).toBe("queued");
    // Typed and kept, but the page reloads before its write.
    before.durable.changed(NEWER);

    // The reloaded page reads the note before the outbox is replayed, and sends the kept text again.
    network.onLine = true;
    const after = createDurableText({
      endpoint: vaultFileEndpoint(NOTE),
      file: NOTE,
      read: async () => (await service.fetchMock(vaultFileEndpoint(NOTE))).text(),
      put: async (text) => void (await apiPutText(vaultFileEndpoint(NOTE), text, DEFAULT_TEXT_TYPE, newMutationId())),
      keepCopy: async (mine) => {
        service.held.set("notes/plan-conflict.md", mine);
        return "notes/plan-conflict.md";
      },
    });
    const opened = after.opened(BASE);
    expect(opened).toMatchObject({ text: NEWER, verdict: "resend" });
    expect(await after.write(opened.text)).toBe("queued");
    if (meanwhile) service.held.set(NOTE, meanwhile);
    await replay(service);

    expect(Object.fromEntries(service.held)).toEqual(held);
    expect(await list()).toEqual([]);
  });

  // Text typed after the queued one was made on the old text too: it must not follow over the other.
  it.each([
    { name: "waiting for its quiet period", checking: false },
    { name: "being checked against the service", checking: true },
  ])("text typed after the queued one and still unwritten ($name) joins the copy; typing after the other text shows is written", async ({ checking }) => {
    const MORE = `${MINE}- and more\n`;
    const service = vaultService({ [NOTE]: BASE }, network);
    vi.stubGlobal("fetch", service.fetchMock);
    let readGate = Promise.resolve();
    const { autosave, conflicts } = followedNote(service, {
      delayMs: 60_000,
      beforeRead: () => readGate,
      keepCopy: async (mine, at) => {
        service.held.set(at ?? "elsewhere.md", mine);
        return at ?? "elsewhere.md";
      },
    });
    autosave.change(MINE);
    await autosave.flush();
    service.held.set(NOTE, THEIRS);
    network.onLine = true;

    autosave.change(MORE);
    let openRead = () => undefined as void;
    if (checking) readGate = new Promise<void>((resolve) => (openRead = resolve));
    const written = checking ? autosave.flush() : Promise.resolve();
    await replay(service);
    openRead();
    await written;
    await autosave.flush();

    expect(conflicts).toEqual([{ theirs: THEIRS, copy: "notes/plan-conflict.md" }]);
    expect(Object.fromEntries(service.held)).toEqual({ [NOTE]: THEIRS, "notes/plan-conflict.md": MORE });
    autosave.change(`${THEIRS}- after\n`);
    await autosave.flush();
    expect(service.held.get(NOTE)).toBe(`${THEIRS}- after\n`);
  });
});
