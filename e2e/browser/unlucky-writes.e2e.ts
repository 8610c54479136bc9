// What a person typed ends up on the service whatever happens next: a reload right after
// typing, closing the tab, a create and edits made offline, a save the service failed and a
// view left behind, and a second tab on the same file. One table per editor; every case
// checks the text in the service's vault.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { installFakes, useAppEnv } from "./harness";
import { openView } from "./workspaceHarness";

const app = useAppEnv();
const LONG = { timeout: 30_000, interval: 250 };

function vaultText(path: string): string | null {
  const file = join(app.service.vaultDir, path);
  return existsSync(file) ? readFileSync(file, "utf8") : null;
}

function vaultFolder(folder: string): string[] {
  const dir = join(app.service.vaultDir, folder);
  return existsSync(dir) ? readdirSync(dir).sort() : [];
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("notes keep every typed text", () => {
  const WELCOME = "notes/Welcome.md";
  const editor = (page: Page) => page.locator(".nt3-text");

  async function openWelcome(): Promise<{ page: Page; context: BrowserContext }> {
    const opened = await openView(app, `/notes?path=${WELCOME}`, ".nt3-root");
    await editor(opened.page).waitFor();
    await expect.poll(() => editor(opened.page).inputValue()).toContain("Welcome");
    return opened;
  }

  async function typeAtEnd(page: Page, text: string): Promise<void> {
    await editor(page).press("End");
    await editor(page).press("Control+End");
    await editor(page).pressSequentially(text, { delay: 15 });
  }

  it.each([
    { name: "reload at once", wait: 0, leave: "reload" },
    { name: "reload after 300 ms", wait: 300, leave: "reload" },
    { name: "close after 300 ms", wait: 300, leave: "close" },
  ] as const)("$name after typing: the text reaches the service once the page is back", async ({ wait, leave }) => {
    const { page } = await openWelcome();
    const before = vaultText(WELCOME)!;
    const typed = ` XYZ-${leave}-${wait}`;
    await typeAtEnd(page, typed);
    await sleep(wait);
    if (leave === "reload") {
      await page.reload();
      await editor(page).waitFor();
    } else {
      await page.close({ runBeforeUnload: true });
      // The leave request may be the only one; a later visit re-sends what it kept otherwise.
      const again = await openWelcome();
      await editor(again.page).waitFor();
    }
    await expect.poll(() => vaultText(WELCOME), LONG).toContain(typed);
    expect(vaultText(WELCOME)!.startsWith(before.trimEnd())).toBe(true);
    expect(vaultText(WELCOME)!.split(typed)).toHaveLength(2);
    expect(vaultFolder("notes").filter((f) => f.includes("conflict"))).toEqual([]);
  });

  it.each([
    { leave: "reload" },
    { leave: "close" },
  ] as const)("another device changed the open note, then typing and $leave before the save: the other text stays, the typed one goes to a copy", async ({ leave }) => {
    const { page, context } = await openWelcome();
    const before = vaultText(WELCOME)!;
    const theirs = `${before.trimEnd()}\n\nWritten on the phone (${leave})\n`;
    writeFileSync(join(app.service.vaultDir, WELCOME), theirs);
    const putsBefore = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").length;
    const typed = ` LEFT-EARLY-${leave}`;
    await typeAtEnd(page, typed);
    let again = page;
    if (leave === "reload") await page.reload();
    else {
      // Closed, then opened again in the same browser: what the closed page kept is still there.
      const url = page.url();
      await page.close({ runBeforeUnload: true });
      again = await context.newPage();
      await again.goto(url);
    }
    try {
      await again.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in notes/Welcome-conflict.md" }).waitFor({ timeout: 30_000 });
      expect(vaultText(WELCOME)).toBe(theirs);
      expect(vaultText("notes/Welcome-conflict.md")).toContain(typed);
      // The write sent on leaving reached the service and was refused there, not overwritten.
      const leavePuts = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").slice(putsBefore);
      expect(leavePuts.filter((r) => r.query.path === WELCOME).map((r) => r.status)).toEqual([409]);
      await expect.poll(() => editor(again).inputValue()).toContain(`Written on the phone (${leave})`);
    } finally {
      writeFileSync(join(app.service.vaultDir, WELCOME), before);
      rmSync(join(app.service.vaultDir, "notes/Welcome-conflict.md"), { force: true });
    }
  });

  it("a note created and edited offline becomes one note with the whole text once back online", async () => {
    const { page, context } = await openView(app, "/notes", ".nt3-root");
    const notesBefore = vaultFolder("notes");
    await page.locator(".w3-panehead .w3-iconbtn[aria-label='New note']").click();
    await page.locator(".nt3-title").fill("Offline draft");
    await context.setOffline(true);
    for (const burst of ["first burst", " second", " third"]) {
      await editor(page).pressSequentially(burst, { delay: 15 });
      await sleep(1500);
    }
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Will be sent when you're back online");
    await context.setOffline(false);
    await expect.poll(() => vaultFolder("notes").filter((f) => !notesBefore.includes(f)), LONG).toEqual(["offline-draft.md"]);
    await expect.poll(() => vaultText("notes/offline-draft.md"), LONG).toBe("first burst second third");
    await sleep(1500);
    expect(vaultFolder("notes").filter((f) => !notesBefore.includes(f))).toEqual(["offline-draft.md"]);
  });

  it("a save the service failed, then leaving the note, is retried until the service takes it", async () => {
    const { page } = await openWelcome();
    app.service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 500 });
    await typeAtEnd(page, " FIVE");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Save failed");
    await page.locator(".nt3-item", { hasText: "Atlas kickoff" }).locator(".nt3-item__open").click();
    await page.locator(".w3-toast", { hasText: "Save failed — kept and will be retried" }).waitFor();
    expect(vaultText(WELCOME)).not.toContain(" FIVE");
    app.service.clearFaults();
    await expect.poll(() => vaultText(WELCOME), LONG).toContain(" FIVE");
  });

  it("typed offline while another device changed the note: back online, neither text is lost and the person is told where theirs went", async () => {
    const { page, context } = await openWelcome();
    const before = vaultText(WELCOME)!;
    await context.setOffline(true);
    await typeAtEnd(page, " OFFLINE-TEXT");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Will be sent when you're back online");
    const theirs = `${before.trimEnd()}\n\nA line from another device\n`;
    writeFileSync(join(app.service.vaultDir, WELCOME), theirs);
    await context.setOffline(false);
    try {
      await page.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in notes/Welcome-conflict.md" }).waitFor({ timeout: 30_000 });
      expect(vaultText(WELCOME)).toBe(theirs);
      expect(vaultText("notes/Welcome-conflict.md")).toContain(" OFFLINE-TEXT");
      await expect.poll(() => editor(page).inputValue()).toContain("A line from another device");
      expect(await page.locator(".w3-save").textContent()).not.toContain("back online");
    } finally {
      // The vault outlives the case: later cases expect the first copy's name to be free.
      rmSync(join(app.service.vaultDir, "notes/Welcome-conflict.md"), { force: true });
    }
  });

  it("two tabs offline on one note: back online, one text is in the note, the other in a copy, and each tab's status follows its own write", async () => {
    const a = await openWelcome();
    const before = vaultText(WELCOME)!;
    const b = await a.context.newPage();
    await b.goto(a.page.url());
    await editor(b).waitFor();
    await expect.poll(() => editor(b).inputValue()).toContain("Welcome");
    const status = (page: Page) => page.locator(".w3-save").textContent();

    await a.context.setOffline(true);
    await typeAtEnd(a.page, " OFFLINE-A");
    await expect.poll(() => status(a.page), LONG).toContain("Will be sent when you're back online");
    await typeAtEnd(b, " OFFLINE-B");
    await expect.poll(() => status(b), LONG).toContain("Will be sent when you're back online");
    const [textA, textB] = [await editor(a.page).inputValue(), await editor(b).inputValue()];
    await a.context.setOffline(false);
    try {
      await b.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in notes/Welcome-conflict.md" }).waitFor({ timeout: 30_000 });
      expect(vaultText(WELCOME)).toBe(textA);
      expect(vaultText("notes/Welcome-conflict.md")).toBe(textB);
      await expect.poll(() => status(a.page), LONG).not.toContain("back online");
      await expect.poll(() => editor(b).inputValue()).toBe(textA);
      expect(await status(b)).not.toContain("back online");
    } finally {
      writeFileSync(join(app.service.vaultDir, WELCOME), before);
      rmSync(join(app.service.vaultDir, "notes/Welcome-conflict.md"), { force: true });
    }
  });

  it("a save the service answered 503 is sent again without a keystroke once the service is healthy, and the note says saved", async () => {
    const { page } = await openWelcome();
    app.service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 503 });
    await typeAtEnd(page, " RETRIED");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Save failed");
    const failedPuts = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").length;
    app.service.clearFaults();
    await expect.poll(() => vaultText(WELCOME), LONG).toContain(" RETRIED");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Saved");
    const puts = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT");
    expect(puts.slice(failedPuts).filter((r) => r.status === 200)).toHaveLength(1);
  });

  it("two tabs on one note: the second save does not overwrite the first, both texts are kept and the tab says so", async () => {
    const a = await openWelcome();
    const b = await a.context.newPage();
    await b.goto(a.page.url());
    await editor(b).waitFor();
    await expect.poll(() => editor(b).inputValue()).toContain("Welcome");

    await typeAtEnd(a.page, " from A");
    await expect.poll(() => vaultText(WELCOME), LONG).toContain(" from A");
    await typeAtEnd(b, " from B");
    await b.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in notes/Welcome-conflict.md" }).waitFor({ timeout: 30_000 });
    expect(vaultText(WELCOME)).toContain(" from A");
    expect(vaultText(WELCOME)).not.toContain(" from B");
    expect(vaultText("notes/Welcome-conflict.md")).toContain(" from B");
    await expect.poll(() => editor(b).inputValue()).toContain(" from A");
  });
});

describe("lists keep every committed cell", () => {
  const LIST = (title: string) =>
    ["---", `list: ${title}`, "columns:", "  - {name: City, type: text}", "  - {name: When, type: date}", "  - {name: Note, type: text}", "---",
      "| City | When | Note |", "| --- | --- | --- |", "| Lisbon | early June | sunny |", "| Oslo | 2027-01-15 | cold |", ""].join("\n");
  const cell = (page: Page, row: number, column: number) => page.locator(`[data-cell="${row}:${column}"]`);

  function writeList(slug: string, title: string): string {
    const path = `lists/${slug}.md`;
    mkdirSync(join(app.service.vaultDir, "lists"), { recursive: true });
    writeFileSync(join(app.service.vaultDir, path), LIST(title));
    return path;
  }

  async function openList(slug: string): Promise<{ page: Page; context: BrowserContext }> {
    const opened = await openView(app, `/lists?id=${slug}`, ".ls3");
    await cell(opened.page, 0, 2).waitFor();
    return opened;
  }

  async function commit(page: Page, row: number, column: number, text: string): Promise<void> {
    await cell(page, row, column).fill(text);
    await cell(page, row, column).press("Enter");
  }

  it.each([
    { name: "reload at once", wait: 0, leave: "reload" },
    { name: "reload after 300 ms", wait: 300, leave: "reload" },
    { name: "close after 300 ms", wait: 300, leave: "close" },
  ] as const)("$name after committing a cell: the cell reaches the service", async ({ name, wait, leave }) => {
    const slug = `unlucky-${leave}-${wait}`;
    const path = writeList(slug, name);
    const { page } = await openList(slug);
    await commit(page, 0, 2, `typed ${name}`);
    await sleep(wait);
    if (leave === "reload") await page.reload();
    else {
      await page.close({ runBeforeUnload: true });
      await openList(slug);
    }
    await expect.poll(() => vaultText(path), LONG).toContain(`| Lisbon | early June | typed ${name} |`);
    await sleep(1500);
    expect(vaultFolder("lists").filter((f) => f.startsWith(`${slug}-conflict`))).toEqual([]);
  });

  it.each([
    { name: "reload after 300 ms", wait: 300, leave: "reload" },
    { name: "reload after 2 s", wait: 2000, leave: "reload" },
    { name: "close after 300 ms", wait: 300, leave: "close" },
  ] as const)("$name with a cell typed into but not committed: the cell reaches the service", async ({ name, wait, leave }) => {
    const slug = `typed-${leave}-${wait}`;
    const path = writeList(slug, name);
    const { page } = await openList(slug);
    const typed = `typed ${name}`;
    // Typed, and the field keeps the focus: no Enter, no Tab, no click elsewhere.
    await cell(page, 0, 2).fill(typed);
    await sleep(wait);
    let again = page;
    if (leave === "reload") await page.reload();
    else {
      await page.close({ runBeforeUnload: true });
      again = (await openList(slug)).page;
    }
    await expect.poll(() => vaultText(path), LONG).toContain(`| Lisbon | early June | ${typed} |`);
    await cell(again, 0, 2).waitFor();
    await expect.poll(() => cell(again, 0, 2).inputValue()).toBe(typed);
    expect(vaultFolder("lists").filter((f) => f.startsWith(`${slug}-conflict`))).toEqual([]);
  });

  it("another device changed the open list, then a cell committed and reload before the save: the other text stays, the cell goes to a copy", async () => {
    const path = writeList("left-early", "Left early");
    const { page } = await openList("left-early");
    const theirs = LIST("Left early").replace("| sunny |", "| from the phone |");
    writeFileSync(join(app.service.vaultDir, path), theirs);
    const putsBefore = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").length;
    await commit(page, 1, 2, "typed early");
    await page.reload();
    await page.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in lists/left-early-conflict.md" }).waitFor({ timeout: 30_000 });
    expect(vaultText(path)).toBe(theirs);
    expect(vaultText("lists/left-early-conflict.md")).toContain("| Oslo | 2027-01-15 | typed early |");
    const puts = app.service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").slice(putsBefore);
    expect(puts.filter((r) => r.query.path === path).map((r) => r.status)).toEqual([409]);
  });

  it("cells committed offline are written once back online", async () => {
    const path = writeList("offline-list", "Offline list");
    const { page, context } = await openList("offline-list");
    await context.setOffline(true);
    await commit(page, 0, 2, "first");
    await sleep(1200);
    await commit(page, 1, 2, "second");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Will be sent when you're back online");
    await context.setOffline(false);
    await expect.poll(() => vaultText(path), LONG).toContain("| Lisbon | early June | first |\n| Oslo | 2027-01-15 | second |");
  });

  it("a save the service failed, then Back, tells the person and is retried until the service takes it", async () => {
    const path = writeList("failing-list", "Failing list");
    const { page } = await openList("failing-list");
    app.service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 500 });
    await commit(page, 0, 2, "after a 500");
    await expect.poll(() => page.locator(".w3-save").textContent(), LONG).toContain("Save failed");
    await page.locator(".ls3-toolbar").getByRole("button", { name: "Lists" }).click();
    await page.locator(".w3-toast", { hasText: "Save failed — kept and will be retried" }).waitFor();
    app.service.clearFaults();
    await expect.poll(() => vaultText(path), LONG).toContain("| Lisbon | early June | after a 500 |");
  });

  it("two tabs on one list: the second save keeps both texts and says so", async () => {
    const path = writeList("two-tabs", "Two tabs");
    const a = await openList("two-tabs");
    const b = await a.context.newPage();
    await b.goto(a.page.url());
    await cell(b, 0, 2).waitFor();
    await commit(a.page, 0, 2, "from A");
    await expect.poll(() => vaultText(path), LONG).toContain("| from A |");
    await commit(b, 1, 2, "from B");
    await b.locator(".w3-toast", { hasText: "Changed elsewhere — kept both: yours is in lists/two-tabs-conflict.md" }).waitFor({ timeout: 30_000 });
    expect(vaultText(path)).toContain("| from A |");
    expect(vaultText(path)).not.toContain("from B");
    expect(vaultText("lists/two-tabs-conflict.md")).toContain("| Oslo | 2027-01-15 | from B |");
  });

  it("a date cell holding text that is not a date keeps it when tabbed through", async () => {
    const path = writeList("dates", "Dates");
    const { page } = await openList("dates");
    await cell(page, 0, 0).focus();
    await cell(page, 0, 0).press("Tab");
    await cell(page, 0, 1).press("Tab");
    await commit(page, 0, 2, "touched");
    await expect.poll(() => vaultText(path), LONG).toContain("| Lisbon | early June | touched |");
  });
});

describe("planner pages keep every added task", () => {
  const today = () => new Date().toISOString().slice(0, 10);
  const plannerFile = (date: string) => `planner/${date}.md`;

  async function openPlanner(): Promise<{ page: Page; context: BrowserContext }> {
    const opened = await openView(app, "/plan", ".pl3");
    await opened.page.getByRole("tab", { name: "Planner" }).click();
    await opened.page.getByPlaceholder("Add a task for this day…").waitFor();
    return opened;
  }

  async function addTask(page: Page, text: string): Promise<void> {
    await page.getByPlaceholder("Add a task for this day…").fill(text);
    await page.getByPlaceholder("Add a task for this day…").press("Enter");
  }

  const conflictCopies = (date: string) => vaultFolder("planner").filter((f) => f.startsWith(`${date}-conflict`));

  function resetPage(date: string, lines: string): void {
    mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
    for (const copy of conflictCopies(date)) rmSync(join(app.service.vaultDir, "planner", copy));
    writeFileSync(join(app.service.vaultDir, plannerFile(date)), `# Plan — ${date}\n\n${lines}`);
  }

  it.each([
    { wait: 0, leave: "reload" },
    { wait: 300, leave: "reload" },
    { wait: 300, leave: "close" },
  ] as const)("$leave after $wait ms: the added task reaches the service", async ({ wait, leave }) => {
    const date = today();
    resetPage(date, "- [ ] Existing\n");
    const { page } = await openPlanner();
    await page.locator(".pl3-dayrow", { hasText: "Existing" }).waitFor();
    const task = `Task ${leave} ${wait}`;
    await addTask(page, task);
    await sleep(wait);
    if (leave === "reload") await page.reload();
    else await page.close({ runBeforeUnload: true });
    await openPlanner();
    await expect.poll(() => vaultText(plannerFile(date)), LONG).toBe(`# Plan — ${date}\n\n- [ ] Existing\n- [ ] ${task}\n`);
    // The reopened page finds its own text on the service: nothing was changed elsewhere, so no copy is made.
    await sleep(1500);
    expect(conflictCopies(date)).toEqual([]);
  });

  it("reload while the page's write is still out: the task is on the service and no copy is left beside the page", async () => {
    const date = today();
    resetPage(date, "- [ ] Existing\n");
    const { page } = await openPlanner();
    await page.locator(".pl3-dayrow", { hasText: "Existing" }).waitFor();
    const endpoint = `/api/mobile/planner/${date}`;
    const puts = () => app.service.requests(endpoint).filter((r) => r.method === "PUT");
    // The page's own write is answered only after the reload, so it fails as the page goes.
    app.service.fault({ path: endpoint, method: "PUT", delayMs: 2000, times: 1 });
    await addTask(page, "Task while writing");
    await expect.poll(() => puts().length, LONG).toBeGreaterThan(0);
    await page.reload();
    await page.getByRole("tab", { name: "Planner" }).click();
    await page.locator(".pl3-dayrow", { hasText: "Task while writing" }).waitFor();
    await expect.poll(() => puts().every((r) => r.status !== undefined) && puts().length >= 2, LONG).toBe(true);
    await sleep(1000);
    expect(vaultText(plannerFile(date))).toBe(`# Plan — ${date}\n\n- [ ] Existing\n- [ ] Task while writing\n`);
    expect(conflictCopies(date)).toEqual([]);
  });

  it("tasks added offline are written once back online", async () => {
    const date = today();
    resetPage(date, "- [ ] Existing\n");
    const { page, context } = await openPlanner();
    await page.locator(".pl3-dayrow", { hasText: "Existing" }).waitFor();
    await context.setOffline(true);
    await addTask(page, "Offline one");
    await addTask(page, "Offline two");
    await page.locator(".pl3-dayrow", { hasText: "Offline two" }).waitFor();
    await context.setOffline(false);
    await expect.poll(() => vaultText(plannerFile(date)), LONG).toBe(`# Plan — ${date}\n\n- [ ] Existing\n- [ ] Offline one\n- [ ] Offline two\n`);
  });

  it("two tabs on one day: the second tab's task is kept in a copy and the page is not overwritten", async () => {
    const date = today();
    resetPage(date, "- [ ] Existing\n");
    const a = await openPlanner();
    const b = await a.context.newPage();
    await b.goto(a.page.url());
    await b.getByRole("tab", { name: "Planner" }).click();
    await b.locator(".pl3-dayrow", { hasText: "Existing" }).waitFor();
    await a.page.locator(".pl3-dayrow", { hasText: "Existing" }).waitFor();
    await addTask(a.page, "From A");
    await expect.poll(() => vaultText(plannerFile(date)), LONG).toContain("From A");
    await addTask(b, "From B");
    // The copy takes the next free name: an earlier case of this file may have left one.
    const named = new RegExp(`Changed elsewhere — kept both: yours is in (planner/${date}-conflict(?:-\\d+)?\\.md)`);
    const told = b.locator(".w3-toast", { hasText: named });
    await told.waitFor({ timeout: 30_000 });
    const copy = named.exec((await told.textContent()) ?? "")![1]!;
    expect(vaultText(plannerFile(date))).toBe(`# Plan — ${date}\n\n- [ ] Existing\n- [ ] From A\n`);
    expect(vaultText(copy)).toContain("- [ ] From B");
  });
});

describe("live meeting notes and transcript lines are kept", () => {
  const MEETINGS = "/api/mobile/meetings";

  async function openCapture(title: string): Promise<{ page: Page; context: BrowserContext }> {
    const { page, context } = await app.open({
      route: "/meetings",
      signedIn: true,
      context: { viewport: { width: 1360, height: 860 } },
      beforeLoad: (p) => installFakes(p, ["speechRecognition", "mediaDevices"]),
    });
    await page.waitForSelector(".dm-starter");
    await page.fill(".dm-title-input", title);
    await page.click('.dm-seg button:has-text("Mic only")');
    await page.click('.dm-starter button:has-text("Start capture")');
    await page.waitForSelector(".dm-live");
    return { page, context };
  }

  async function meeting(id: string): Promise<{ raw_notes?: string; transcript?: Array<{ text: string }> }> {
    const token = app.service.issueTokens().access_token;
    const res = await app.service.request(`${MEETINGS}/${encodeURIComponent(id)}`, { headers: { Authorization: `Bearer ${token}` } });
    return JSON.parse(res.text) as { raw_notes?: string; transcript?: Array<{ text: string }> };
  }

  it.each([
    { wait: 0, leave: "reload" },
    { wait: 300, leave: "reload" },
    { wait: 300, leave: "close" },
  ] as const)("notes typed, then $leave after $wait ms: the notes reach the service", async ({ wait, leave }) => {
    const { page } = await openCapture(`Notes ${leave} ${wait}`);
    const typed = `decisions ${leave} ${wait}`;
    await page.locator(".dm-notes").pressSequentially(typed, { delay: 10 });
    const put = () => app.service.requests(MEETINGS).find((r) => r.method === "PUT" && r.path.endsWith("/notes"));
    await sleep(wait);
    if (leave === "reload") await page.reload();
    else await page.close({ runBeforeUnload: true });
    await expect.poll(() => put()?.path ?? "", LONG).toMatch(/\/notes$/);
    const id = decodeURIComponent(put()!.path.split("/")[4]!);
    await expect.poll(async () => (await meeting(id)).raw_notes, LONG).toBe(typed);
  });

  it("notes typed offline wait as one write, are said to be sent later, and arrive once back online", async () => {
    const { page, context } = await openCapture("Offline notes");
    await context.setOffline(true);
    await page.locator(".dm-notes").pressSequentially("offline notes", { delay: 10 });
    await expect.poll(() => page.locator(".dm-live").textContent(), LONG).toContain("Will be sent when you're back online");
    await sleep(7000);
    expect(await page.evaluate(async () => {
      const open = indexedDB.open("quelvo-mobile", 1);
      const db = await new Promise<IDBDatabase>((resolve) => (open.onsuccess = () => resolve(open.result)));
      const all = db.transaction("outbox").objectStore("outbox").getAll();
      return new Promise<number>((resolve) => (all.onsuccess = () => resolve(all.result.length)));
    })).toBe(1);
    await context.setOffline(false);
    const puts = () => app.service.requests(MEETINGS).filter((r) => r.method === "PUT" && r.path.endsWith("/notes"));
    await expect.poll(() => puts().length, LONG).toBe(1);
    await sleep(2000);
    expect(puts().map((r) => r.body)).toEqual(["offline notes"]);
  });

  it("transcript lines waiting offline survive a reload and are delivered once", async () => {
    const { page, context } = await openCapture("Lines");
    await context.setOffline(true);
    await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active(), undefined, { timeout: 10_000 });
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("Said before the reload."));
    await page.locator(".dm-unsent", { hasText: "1 transcript line not sent yet" }).waitFor();
    await context.setOffline(false);
    await page.reload();
    const posted = () => app.service.requests(MEETINGS).filter((r) => r.path.endsWith("/transcript") && (r.status ?? 0) < 300 && (r.status ?? 0) >= 200);
    await expect.poll(() => posted().length, LONG).toBeGreaterThan(0);
    const id = decodeURIComponent(posted()[0]!.path.split("/")[4]!);
    await expect.poll(async () => (await meeting(id)).transcript?.map((s) => s.text), LONG).toEqual(["Said before the reload."]);
  });

  it("Stop & enhance offline says it will be sent later and enhances once back online, never twice", async () => {
    const { page, context } = await openCapture("Enhance offline");
    await context.setOffline(true);
    await page.click(".dm-stop");
    await expect.poll(() => page.locator(".dm-live").textContent(), LONG).toContain("will be sent when you're back online");
    expect(await page.locator(".dm-stop").isDisabled()).toBe(true);
    await context.setOffline(false);
    await page.waitForSelector(".dm-post", { timeout: 30_000 });
    const enhances = app.service.requests(MEETINGS).filter((r) => r.method === "POST" && r.path.endsWith("/enhance") && (r.status ?? 0) < 300);
    expect(new Set(enhances.map((r) => r.headers["x-quelvo-mutation-id"])).size).toBe(1);
  });
});
