// Notes in Chromium against the local service: index, links and tags, the editor's autosave
// (checked against the service's request log), create-on-first-save, deletes, the route, and
// the failure paths.
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { answerConfirms, logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;
let context: BrowserContext;

const FILE = "/api/mobile/vault/file";

async function open(route = "/notes") {
  ({ page, context } = await openView(app, route, ".nt3-root"));
}

const item = (name: string) => page.locator(".nt3-item", { has: page.locator(".nt3-item__name", { hasText: new RegExp(`^${name}$`) }) });
const puts = () => logged(app, "PUT", FILE);
const saveText = () => page.locator(".w3-save").textContent();

async function openNote(name: string) {
  await item(name).locator(".nt3-item__open").click();
  await page.locator(".nt3-text").waitFor();
}

describe("notes index, list and links", () => {
  it("lists the folder's notes, fills tags and backlinks from the index, and follows links", async () => {
    await open();
    await item("Welcome").waitFor();
    expect(await page.locator(".nt3-item__name").allTextContents()).toEqual(["Atlas kickoff", "Welcome"]);
    await page.locator(".w3-node", { hasText: "#onboarding" }).waitFor();

    // The preview's worker script comes 10.5 s late, as on a slow link: the preview says it is
    // being prepared, then shows the note (parsed on the page) without waiting for the worker.
    let releaseWorker = () => {};
    const workerHeld = new Promise<void>((resolve) => {
      releaseWorker = resolve;
      setTimeout(resolve, 10_500);
    });
    await page.route("**/preview.worker-*", async (route) => {
      await workerHeld;
      await route.continue().catch(() => undefined);
    });
    await openNote("Welcome");
    await page.locator(".nt3-preview-notice", { hasText: "Preparing the preview…" }).waitFor();
    await page.locator(".nt3-preview h1", { hasText: "Welcome" }).waitFor({ timeout: 6_000 });
    expect(await page.locator(".nt3-preview-notice").count()).toBe(0);
    releaseWorker();
    const chips = page.locator(".nt3-links__group").first().locator(".nt3-linkchip");
    await expect.poll(() => chips.allTextContents()).toEqual(["atlas kickoff", "interview-guide", "quarterly review (new)"]);
    await page.locator(".nt3-linkchip--dead").click();
    await page.locator(".w3-toast", { hasText: 'No note named "quarterly review" yet' }).waitFor();
    await workspaceScreenshot(page, "notes-split");

    await chips.first().click();
    await expect.poll(() => page.locator(".nt3-title").inputValue()).toBe("Atlas kickoff");
    expect(await page.locator(".nt3-title").isDisabled()).toBe(true);

    // A tag lists its notes; j and k walk the shown order.
    await page.locator(".w3-node", { hasText: "#onboarding" }).click();
    await item("Welcome").waitFor();
    await page.locator(".nt3-title").blur();
    // Back on a folder listed before, its notes stay shown while it is read again (held here, as a
    // busy service would), and a quick "j" walks them instead of being lost to a list being replaced.
    const notesListings = () => logged(app, "GET", "/api/mobile/vault/tree").filter((r) => r.query.prefix === "notes");
    const listedBefore = notesListings().length;
    app.service.fault({ path: "/api/mobile/vault/tree", method: "GET", delayMs: 2_000 });
    await page.locator(".w3-node", { hasText: "All notes" }).click();
    await expect.poll(() => notesListings().length).toBeGreaterThan(listedBefore);
    expect(await page.locator(".nt3-item__name").allTextContents()).toEqual(["Atlas kickoff", "Welcome"]);
    // Keys go to the page, not to a control; a click at a fixed point could land on a tag of the tree.
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press("j");
    await expect.poll(() => page.locator(".nt3-item.is-sel .nt3-item__name").textContent()).toBe("Welcome");
    app.service.clearFaults();
    // The folder's new listing has come back: the note stays selected in it, and "j" stops at the end.
    await expect.poll(() => notesListings().slice(listedBefore).every((r) => r.status === 200)).toBe(true);
    await page.keyboard.press("j");
    await expect.poll(() => page.locator(".nt3-item.is-sel .nt3-item__name").textContent()).toBe("Welcome");
  });

  it("opens the note of the route and shows its folder", async () => {
    await open("/notes?path=notes/research/interview-guide.md");
    await expect.poll(() => page.locator(".nt3-title").inputValue()).toBe("interview-guide");
    await expect.poll(() => page.locator(".w3-node.is-sel .w3-node-name").textContent()).toBe("research");
  });
});

describe("editing and saving", () => {
  it("writes the latest text after typing stops, with a mutation id, and then shows Saved", async () => {
    await open("/notes?path=notes/Welcome.md");
    await page.locator(".nt3-text").waitFor();
    app.service.clearLog();
    await page.locator(".nt3-text").press("End");
    await page.locator(".nt3-text").pressSequentially(" more", { delay: 30 });
    await expect.poll(() => saveText(), { timeout: 5000 }).toContain("Saved");
    // One write when the keys come in one burst; a loaded machine can space them past the pause,
    // and then each write carries newer text. The pause itself is timed in the unit tests.
    await expect.poll(() => puts().at(-1)?.body ?? "").toContain(" more");
    const sent = puts();
    expect(new Set(sent.map((p) => p.body)).size).toBe(sent.length);
    const last = sent[sent.length - 1]!;
    expect(last.query.path).toBe("notes/Welcome.md");
    expect(last.body).toContain(" more");
    expect(last.headers["x-quelvo-mutation-id"]).toBeTruthy();
    expect(last.headers["content-type"]).toBe("text/markdown; charset=utf-8");
    // The Split preview follows the text once typing has paused.
    await expect.poll(() => page.locator(".nt3-preview").innerText(), { timeout: 5000 }).toMatch(/Set up your vault\s+more$/);
    // It is parsed off the page thread.
    expect(page.workers().some((worker) => worker.url().includes("preview.worker"))).toBe(true);
    expect(await page.locator(".nt3-preview h1").count()).toBe(1);
  });

  it("a new note is created once; text typed while the create runs is written to its path right after", async () => {
    await open();
    await item("Welcome").waitFor();
    app.service.clearLog();
    app.service.fault({ path: "/api/mobile/notes", method: "POST", delayMs: 3000, times: 1 });
    await page.locator(".w3-panehead .w3-iconbtn[aria-label='New note']").click();
    await page.locator(".nt3-text").fill("first line");
    await expect.poll(() => logged(app, "POST", "/api/mobile/notes").length, { timeout: 5000 }).toBe(1);
    await page.locator(".nt3-text").press("End");
    // One input event, so the whole addition lands while the create is still held, however busy the machine is.
    await page.keyboard.insertText(" and more");
    expect(puts()).toHaveLength(0);
    await expect.poll(() => puts().length, { timeout: 8000 }).toBe(1);
    const [post] = logged(app, "POST", "/api/mobile/notes");
    expect(JSON.parse(post.body)).toEqual({ title: "Untitled note", body: "first line", folder: "notes" });
    expect(puts()[0].query.path).toBe("notes/untitled-note.md");
    expect(puts()[0].body).toBe("first line and more");
    await expect.poll(() => saveText()).toContain("Saved");
    expect(logged(app, "POST", "/api/mobile/notes")).toHaveLength(1);
    expect(await page.locator(".nt3-title").isDisabled()).toBe(true);
    await item("untitled-note").locator(".w3-newdot").waitFor();
  });

  it("a pending change is saved when the view is left", async () => {
    await open("/notes?path=notes/Welcome.md");
    await page.locator(".nt3-text").waitFor();
    app.service.clearLog();
    await page.locator(".nt3-text").press("End");
    await page.locator(".nt3-text").type("!");
    await page.evaluate(() => (location.hash = "#/home"));
    await expect.poll(() => puts().length, { timeout: 5000 }).toBe(1);
    expect(puts()[0].body.endsWith("!")).toBe(true);
  });

  it("inserts blocks from the slash menu and pairs brackets", async () => {
    await open();
    await page.locator(".w3-panehead .w3-iconbtn[aria-label='New note']").click();
    const text = page.locator(".nt3-text");
    await text.pressSequentially("/ta");
    expect(await page.locator(".nt3-slash__label").allTextContents()).toEqual(["Table"]);
    await page.keyboard.press("Enter");
    expect(await text.inputValue()).toBe("\n| Column | Column |\n| --- | --- |\n| Cell | Cell |\n");
    await text.pressSequentially("see (x");
    expect((await text.inputValue()).endsWith("see (x)")).toBe(true);
    await text.pressSequentially(")");
    expect((await text.inputValue()).endsWith("see (x)")).toBe(true);
  });

  it("undo and redo step through toolbar, block and pair edits, and the undone text is what is saved", async () => {
    await open("/notes?path=notes/Welcome.md");
    const text = page.locator(".nt3-text");
    await text.waitFor();
    const original = await text.inputValue();
    await text.press("Control+End");
    await text.press("Enter");
    await text.pressSequentially("/co");
    const typed = await text.inputValue();
    await page.keyboard.press("Enter");
    const block = await text.inputValue();
    expect(block).toBe(`${original}\n\`\`\`\n\n\`\`\`\n`);
    await page.keyboard.press("(");
    const paired = await text.inputValue();
    expect(paired).toBe(`${original}\n\`\`\`\n()\n\`\`\`\n`);
    await page.locator(".nt3-toolbar__btn[aria-label='Bold']").click();
    const bold = await text.inputValue();
    expect(bold).not.toBe(paired);

    for (const expected of [paired, block, typed]) {
      await page.keyboard.press("Control+z");
      await expect.poll(() => text.inputValue()).toBe(expected);
    }
    for (const expected of [block, paired]) {
      await page.keyboard.press("Control+Shift+z");
      await expect.poll(() => text.inputValue()).toBe(expected);
    }
    // The model follows the undo history: the text written is the one on screen.
    app.service.clearLog();
    await expect.poll(() => puts().at(-1)?.body, { timeout: 10_000 }).toBe(paired);
  });
});

describe("failures", () => {
  it("a failed save shows the status and keeps the text", async () => {
    await open("/notes?path=notes/Welcome.md");
    await page.locator(".nt3-text").waitFor();
    app.service.fault({ path: FILE, method: "PUT", status: 500, body: { error: "down" } });
    await page.locator(".nt3-text").press("End");
    await page.locator(".nt3-text").type(" lost?");
    await page.locator(".w3-toast", { hasText: "Save failed (500)" }).waitFor();
    expect(await saveText()).toContain("Save failed");
    expect(await page.locator(".nt3-text").inputValue()).toContain(" lost?");
  });

  it("a note whose read failed is read-only with a Retry, and nothing is written to it", async () => {
    // The index reads the vault's notes at the same time as the editor; two failures make sure the editor's read is one.
    app.service.fault({ path: FILE, method: "GET", status: 500, times: 2 });
    await open("/notes?path=notes/Atlas%20kickoff.md");
    await page.locator(".w3-toast", { hasText: "Could not load note" }).waitFor();
    await page.locator(".nt3-loadfail").waitFor();
    expect(await page.locator(".nt3-text").count()).toBe(0);
    await page.keyboard.type("typed over nothing");
    await page.waitForTimeout(1200);
    expect(puts().filter((r) => r.query.path === "notes/Atlas kickoff.md")).toHaveLength(0);
    await page.locator(".nt3-loadfail button", { hasText: "Retry" }).click();
    await expect.poll(() => page.locator(".nt3-text").inputValue()).toContain("Atlas");
  });

  it("a folder listing that fails says so", async () => {
    app.service.fault({ path: "/api/mobile/vault/tree", status: 500 });
    await open();
    await page.locator(".nt3-list", { hasText: "Couldn't reach the vault." }).waitFor();
  });

  it("deleting another note keeps the open one open; a failed delete says so", async () => {
    const asked = answerConfirms((await open("/notes?path=notes/Welcome.md"), page), true);
    await page.locator(".nt3-text").waitFor();
    app.service.fault({ path: FILE, method: "DELETE", status: 500, times: 1 });
    await item("Atlas kickoff").hover();
    await item("Atlas kickoff").locator(".nt3-item__del").click();
    await page.locator(".w3-toast", { hasText: "Delete failed" }).waitFor();
    await item("Atlas kickoff").click({ button: "right" });
    await page.locator(".w3-menu button", { hasText: "Delete" }).click();
    await page.locator(".w3-toast", { hasText: "Note deleted" }).waitFor();
    await item("Atlas kickoff").waitFor({ state: "detached" });
    expect(asked).toEqual(["Delete Atlas kickoff?", "Delete Atlas kickoff?"]);
    expect(await page.locator(".nt3-title").inputValue()).toBe("Welcome");
    expect(await page.locator(".nt3-text").count()).toBe(1);
  });

  it("a save made offline is queued and delivered when the browser is online again", async () => {
    await open("/notes?path=notes/Welcome.md");
    await page.locator(".nt3-text").waitFor();
    app.service.clearLog();
    await context.setOffline(true);
    await page.locator(".nt3-text").press("End");
    await page.locator(".nt3-text").type(" offline");
    // The outbox holds the write: nothing is lost, so the editor says it will be sent later.
    await page.locator(".w3-save--queued", { hasText: "Will be sent when you're back online" }).waitFor();
    expect(await page.locator(".w3-toast", { hasText: "Save failed" }).count()).toBe(0);
    expect(puts()).toHaveLength(0);
    await context.setOffline(false);
    await expect.poll(() => puts().length, { timeout: 10_000 }).toBe(1);
    expect(puts()[0].body.endsWith(" offline")).toBe(true);
  });
});
