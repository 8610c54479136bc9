// What a person typed ends up on the service whatever happens next: a reload right after
// typing, closing the tab, a create and edits made offline, a save the service failed and a
// view left behind, and a second tab on the same file. One table per editor; every case
// checks the text in the service's vault.
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { useAppEnv } from "./harness";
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
