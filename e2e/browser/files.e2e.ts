// Files in Chromium against the local service: folders, search over the whole-vault index,
// previews, selection, deletes (checked against the request log and the vault on disk), the
// route, keys, a large virtualised folder and the failure paths.
import { existsSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { answerConfirms, logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const FILE = "/api/mobile/vault/file";

async function open(route = "/files") {
  ({ page } = await openView(app, route, ".fl3-root"));
}

const row = (path: string) => page.locator(`.fl3-row[data-fpath="${path}"]`);
const rowNames = () => page.locator(".fl3-row .fl3-name-txt").allTextContents();
const selectedPaths = () => page.locator(".fl3-row.is-sel").evaluateAll((els) => els.map((e) => e.getAttribute("data-fpath")));
const toast = (text: string) => page.locator(".w3-toast", { hasText: text }).waitFor();

describe("browsing", () => {
  it("lists the root with folders first, enters folders and walks back through the crumbs", async () => {
    await open();
    await row("README.md").waitFor();
    const names = await rowNames();
    expect(names.indexOf("README.md")).toBe(names.length - 1);
    expect(names.slice(0, 3)).toEqual(["code", "data", "docs"]);
    await row("notes").dblclick();
    await row("notes/Welcome.md").waitFor();
    expect(await page.locator(".fl3-crumb").allTextContents()).toEqual(["Vault", "notes"]);
    await page.locator(".fl3-table th", { hasText: "Size" }).click();
    await page.locator(".fl3-table th", { hasText: "Size" }).click();
    // Folders first; equal sizes fall back to the name, in the same direction.
    expect((await rowNames()).slice(0, 2)).toEqual(["research", "meetings"]);
    await workspaceScreenshot(page, "files-notes");
    await page.locator(".fl3-crumb", { hasText: "Vault" }).click();
    await row("README.md").waitFor();
    // The tree opens a folder's children the first time it is opened.
    await page.locator(".w3-node[data-folder='projects'] .w3-node-caret").click();
    await page.locator(".w3-node[data-folder='projects/atlas']").waitFor();
  });

  it("previews text and images, and says when a kind has no inline preview", async () => {
    await open("/files");
    await row("notes").dblclick();
    await row("notes/Welcome.md").click();
    await page.locator(".fl3-preview-body pre", { hasText: "Welcome to the Northwind Studio vault" }).waitFor();
    await page.locator(".fl3-crumb", { hasText: "Vault" }).click();
    await row("images").dblclick();
    await row("images/harbor-diagram.png").click();
    await page.locator(".fl3-preview-body img[alt='harbor-diagram.png']").waitFor();
    expect(await page.locator(".fl3-preview-body img").getAttribute("src")).toMatch(/^blob:/);
    await page.locator(".fl3-crumb", { hasText: "Vault" }).click();
    await row("docs").dblclick();
    await row("docs/atlas-pitch.pptx").click();
    await page.locator(".fl3-preview-body", { hasText: "No inline preview for .pptx files. Open in the viewer for the full document." }).waitFor();
  });

  it("skips the text preview of a very large file with a note", async () => {
    writeFileSync(join(app.service.vaultDir, "data", "huge.log"), Buffer.alloc(3 * 1024 * 1024, 97));
    await open("/files");
    await row("data").dblclick();
    app.service.clearLog();
    await row("data/huge.log").click();
    await page.locator(".fl3-preview-body", { hasText: "too large to preview" }).waitFor();
    expect(logged(app, "GET", FILE)).toHaveLength(0);
    rmSync(join(app.service.vaultDir, "data", "huge.log"));
  });

  it("follows /files?path= once per path: selects it, shows its folder and opens it", async () => {
    await open("/files?path=notes/research/interview-guide.md");
    await row("notes/research/interview-guide.md").waitFor();
    await expect.poll(() => selectedPaths()).toEqual(["notes/research/interview-guide.md"]);
    expect(await page.locator(".fl3-crumb").allTextContents()).toEqual(["Vault", "notes", "research"]);
    await page.locator(".viewer-canvas .viewer-tab-title", { hasText: "interview-guide.md" }).waitFor();
    // Another path is followed too: its folder, its selection and its own tab.
    await page.evaluate(() => (location.hash = "#/files?path=notes/Welcome.md"));
    await page.locator(".viewer-canvas .viewer-tab-title", { hasText: "Welcome.md" }).waitFor();
    await expect.poll(() => selectedPaths()).toEqual(["notes/Welcome.md"]);
    expect(await page.locator(".fl3-crumb").allTextContents()).toEqual(["Vault", "notes"]);
  });

  it("searches the whole vault by name or path", async () => {
    await open();
    await row("README.md").waitFor();
    // A shown result list does not follow the growing index, so search again until it is built.
    await expect
      .poll(async () => {
        await page.locator(".fl3-search input").fill("");
        await page.locator(".fl3-search input").fill("REPORT");
        return rowNames();
      }, { timeout: 40_000 })
      .toContain("reports/weekly-atlas-2026-12-11.md");
    await page.locator(".fl3-modelabel", { hasText: "Search results" }).waitFor();
    await page.locator(".fl3-search input").fill("   ");
    await page.locator(".fl3-crumbs").waitFor();
    await page.locator(".fl3-search input").fill("no-such-file-anywhere");
    await page.locator(".w3-empty", { hasText: 'No files match "no-such-file-anywhere".' }).waitFor();
    await page.locator(".w3-empty button", { hasText: "Clear search" }).click();
    await row("README.md").waitFor();
  });
});

describe("selection, keys and deletes", () => {
  it("selects with Ctrl and Shift, moves with j/k and opens with Enter", async () => {
    await open();
    await row("notes").dblclick();
    await row("notes/Welcome.md").waitFor();
    const paths = await page.locator(".fl3-row").evaluateAll((els) => els.map((e) => e.getAttribute("data-fpath")!));
    await row(paths[0]).click();
    await row(paths[2]).click({ modifiers: ["Control"] });
    await row(paths[3]).click({ modifiers: ["Shift"] });
    expect(await selectedPaths()).toEqual([paths[0], paths[2], paths[3]]);
    await page.locator(".fl3-selbar", { hasText: "3 selected" }).waitFor();
    await row(paths[0]).click();
    await page.keyboard.press("k");
    expect(await selectedPaths()).toEqual([paths[0]]);
    await page.keyboard.press("j");
    await page.keyboard.press("ArrowDown");
    expect(await selectedPaths()).toEqual([paths[2]]);
    await page.keyboard.press("k");
    await page.keyboard.press("Enter");
    await row("notes/research/interview-guide.md").waitFor();
  });

  it("a folder's menu offers no Delete; a file's menu deletes it and leaves the selection", async () => {
    const asked = answerConfirms((await open(), page), true);
    await row("notes").click({ button: "right" });
    expect((await page.locator(".w3-menu button").allTextContents()).map((t) => t.trim())).toEqual(["Open in viewer", "Copy path"]);
    await page.keyboard.press("Escape");
    await row("lists").dblclick();
    await row("lists/vendors.md").click({ button: "right" });
    app.service.clearLog();
    app.service.fault({ path: FILE, method: "DELETE", status: 204, times: 1 });
    await page.locator(".w3-menu button", { hasText: "Delete" }).click();
    await toast("Deleted");
    expect(asked).toEqual(["Delete vendors.md?"]);
    const [del] = logged(app, "DELETE", FILE);
    expect(del.query).toEqual({ path: "lists/vendors.md" });
    expect(del.query.org).toBeUndefined();
    expect(await selectedPaths()).toEqual([]);
  });

  it("deleting three files where the second fails deletes the first, reloads and stops", async () => {
    const asked = answerConfirms((await open(), page), true);
    await row("code").dblclick();
    const paths = ["code/export_jobs.py", "code/pricing.ts", "code/schema.sql"];
    await row(paths[0]).click();
    await row(paths[2]).click({ modifiers: ["Shift"] });
    // The second file disappears behind the view's back, so its delete fails.
    rmSync(join(app.service.vaultDir, "code", "pricing.ts"));
    app.service.clearLog();
    await page.locator(".fl3-selbar button", { hasText: "Delete" }).click();
    await toast("Delete failed");
    expect(asked).toEqual(["Delete 3 items?"]);
    expect(logged(app, "DELETE", FILE).map((r) => r.query.path)).toEqual(paths.slice(0, 2));
    expect(existsSync(join(app.service.vaultDir, "code", "export_jobs.py"))).toBe(false);
    expect(existsSync(join(app.service.vaultDir, "code", "schema.sql"))).toBe(true);
    // The reloaded listing no longer has the deleted file; the one left keeps its selection.
    await expect.poll(() => rowNames()).not.toContain("export_jobs.py");
    await row(paths[2]).waitFor();
    await expect.poll(() => selectedPaths()).toEqual([paths[2]]);
  });

  it("a folder that fails to load offers Try again", async () => {
    app.service.fault({ path: "/api/mobile/vault/tree", status: 500 });
    await open();
    await page.locator(".w3-empty", { hasText: "Couldn't load this folder" }).waitFor();
    app.service.clearFaults();
    await page.locator(".w3-empty button", { hasText: "Try again" }).click();
    await row("README.md").waitFor();
  });
});

describe("a large folder", () => {
  it("keeps the DOM small and reaches the last row by scrolling", async () => {
    app.service.generateLargeVault({ files: 5000, perFolder: 5000, root: "big" });
    await open();
    await row("big").dblclick();
    await row("big/note-0000.md").waitFor();
    const domRows = () => page.locator(".fl3-row").count();
    expect(await domRows()).toBeLessThan(200);
    await page.locator(".fl3-listwrap").evaluate((el) => (el.scrollTop = el.scrollHeight));
    await row("big/note-4999.md").waitFor();
    expect(await domRows()).toBeLessThan(200);
    await row("big/note-4999.md").click();
    for (let i = 0; i < 3; i++) await page.keyboard.press("k");
    expect(await selectedPaths()).toEqual(["big/note-4996.md"]);
  });
});
