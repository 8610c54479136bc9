// Notes and Files inside the desktop window against the local service: the lists load, an edit
// is saved through the service, and a folder opens in the Files table.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { openedUrls, resetOpenedUrls, waitFor, type RunningApp } from "./desktop";
import { PROFILE_PORT, clearSignInSecrets, startSignedInApp } from "./signInState";

let service: RunningService;
let app: RunningApp;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
  app = await startSignedInApp(service);
}, 120_000);

afterAll(async () => {
  await app?.close();
  clearSignInSecrets();
  await service?.stop();
});

const texts = (selector: string) => app.execute<string[]>(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())`, selector);

describe("workspace views in the desktop window", () => {
  test("Notes lists the folder, opens a note and saves an edit through the service", async () => {
    await app.execute(`location.hash = "#/notes"`);
    await waitFor(async () => (await texts(".nt3-item__name")).includes("Welcome") || undefined, "the notes list");
    await app.execute(`[...document.querySelectorAll(".nt3-item")].find((e) => e.textContent.includes("Welcome")).querySelector(".nt3-item__open").click()`);
    await waitFor(async () => (await app.execute<string>(`return document.querySelector(".nt3-text")?.value ?? ""`)).startsWith("# Welcome") || undefined, "the note's text");
    service.clearLog();
    await app.execute(
      `const area = document.querySelector(".nt3-text");
       area.value = area.value + "\\nWritten in the desktop window.";
       area.dispatchEvent(new Event("input", { bubbles: true }));`,
    );
    const put = await waitFor(() => service.requests("/api/mobile/vault/file").find((r) => r.method === "PUT"), "the save");
    expect(put.query.path).toBe("notes/Welcome.md");
    expect(put.body.endsWith("Written in the desktop window.")).toBe(true);
    await waitFor(async () => (await texts(".w3-save")).join("").includes("Saved") || undefined, "the Saved indicator");
  });

  test("Files lists the vault and opens a folder", async () => {
    await app.execute(`location.hash = "#/files"`);
    await waitFor(async () => (await texts(".fl3-row .fl3-name-txt")).includes("README.md") || undefined, "the vault root");
    await app.execute(`document.querySelector('.fl3-row[data-fpath="notes"]').dispatchEvent(new MouseEvent("dblclick", { bubbles: true }))`);
    await waitFor(async () => (await texts(".fl3-row .fl3-name-txt")).includes("Welcome.md") || undefined, "the notes folder");
    expect(await texts(".fl3-crumb")).toEqual(["Vault", "notes"]);
  });

  test("links in a note's preview: web links go to the system browser, the rest stay in the app", async () => {
    const filler = Array.from({ length: 80 }, (_, i) => `Line ${i} of filler text.`).join("\n\n");
    writeFileSync(
      join(service.vaultDir, "notes/links.md"),
      `# Links\n\n[web](https://example.org/from-note) · [anchor](#far-section) · [relative](../docs/architecture.html) · [vault](vault://data/ids.json)\n\n${filler}\n\n## Far section\n\nThe end.\n`,
    );
    await app.execute(`location.hash = "#/notes?path=" + encodeURIComponent("notes/links.md")`);
    await waitFor(async () => (await texts(".nt3-preview h1")).includes("Links") || undefined, "the note's preview");
    await app.execute(`document.querySelectorAll(".nt3-preview a").forEach((a) => (a.id = "link-" + a.textContent))`);
    const here = () => app.execute<string>("return location.href");
    const start = await here();
    resetOpenedUrls();

    await app.click("#link-web");
    await waitFor(() => openedUrls().includes("https://example.org/from-note") || undefined, "the web link in the system browser");
    expect(await here()).toBe(start);

    await app.click("#link-anchor");
    await waitFor(
      () => app.execute<boolean>(`const r = [...document.querySelectorAll(".nt3-preview h2")].find((h) => h.textContent === "Far section").getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight;`),
      "the anchor's heading in view",
    );
    expect(await here()).toBe(start);

    // The anchor scrolled the links out of view; the driver clicks only what it can see.
    const reveal = (id: string) => app.execute(`document.getElementById(arguments[0]).scrollIntoView({ block: "center" })`, id);
    await reveal("link-relative");
    await app.click("#link-relative");
    await waitFor(() => app.execute<boolean>(`return !!document.querySelector('.viewer-tab.is-active[title="docs/architecture.html"]')`), "the linked file in the viewer");
    expect(await here()).toBe(start);

    // The opened canvas leaves the note little room in the test window: close it first.
    await app.execute(`document.querySelector('button[title="Close canvas"]').click()`);
    await reveal("link-vault");
    await app.click("#link-vault");
    await waitFor(async () => decodeURIComponent(await here()).includes("#/files?path=data/ids.json") || undefined, "the vault link in Files");
    expect(openedUrls()).toEqual(["https://example.org/from-note"]);
  });
});
