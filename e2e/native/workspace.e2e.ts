// Notes and Files inside the desktop window against the local service: the lists load, an edit
// is saved through the service, a folder opens in the Files table, and what was typed reaches
// the service even when the window is reloaded or closed right after the typing.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { freshProfile, openedUrls, programPid, resetOpenedUrls, running, startApp, waitFor, type Profile, type RunningApp } from "./desktop";
import { PROFILE_PORT, clearSignInSecrets, startSignedInApp, waitForScreen } from "./signInState";

let service: RunningService;
let app: RunningApp;
/** The window's storage: a restart on it finds what the page kept. */
let profile: Profile;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
  profile = freshProfile();
  app = await startSignedInApp(service, profile);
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

describe("a note keeps what was typed when the window goes away at once", () => {
  const WELCOME = "notes/Welcome.md";
  const vaultText = () => readFileSync(join(service.vaultDir, WELCOME), "utf8");
  const editorText = () => app.execute<string>(`return document.querySelector(".nt3-text")?.value ?? ""`);

  /** Opens the note and resolves with its text once the editor shows what the service holds. */
  async function openWelcome(): Promise<string> {
    await app.execute(`location.hash = "#/notes?path=" + encodeURIComponent(arguments[0])`, WELCOME);
    return waitFor(
      async () => {
        const shown = await editorText();
        return shown.startsWith("# Welcome") && shown === vaultText() ? shown : undefined;
      },
      "the note's text as the service holds it",
      60_000,
    );
  }

  async function reloadWindow(): Promise<void> {
    await app.execute(`window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true`);
    await waitFor(() => app.execute<boolean>(`return !window.__beforeReload && document.readyState === "complete"`), "the reloaded page", 60_000);
    await waitForScreen(app, "signed-in");
  }

  async function closeAndStartAgain(): Promise<void> {
    const pid = programPid(app);
    // Closed as the window's close button does, once the script has answered: the program ends with its last window.
    await app.execute(`setTimeout(() => window.__QUELVO_IPC__.invoke("plugin:window|close", { label: "main" }).catch(() => {}), 50); return true`);
    await waitFor(() => !running(pid), "the program to end", 30_000);
    await app.close();
    app = await startApp({ profile });
    await waitForScreen(app, "signed-in");
  }

  test.each([
    { name: "reloading the window", leave: reloadWindow },
    { name: "closing the window and starting the app again", leave: closeAndStartAgain },
  ])("typing then at once $name leaves exactly the typed text on the service", async ({ name, leave }) => {
    const before = await openWelcome();
    const typed = ` Typed just before ${name}.`;
    await app.execute(`const area = document.querySelector(".nt3-text"); area.focus(); area.setSelectionRange(area.value.length, area.value.length)`);
    await app.type(".nt3-text", typed);
    await leave();
    await app.execute(`location.hash = "#/notes"`);
    await waitFor(() => vaultText() === before + typed || undefined, "the typed text on the service", 60_000);
    expect(await openWelcome()).toBe(before + typed);
    expect(readdirSync(join(service.vaultDir, "notes")).filter((f) => f.includes("conflict"))).toEqual([]);
  });
});
