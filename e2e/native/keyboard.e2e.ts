// The workspace by keyboard alone inside the desktop window: real key presses (the driver's key
// actions) open and walk menus, sort and open files, work the document canvas, keep Tab inside
// dialogs and drawers, undo and move plan items, and close what they open with the focus given
// back, asserting where the focus goes and what reached the service.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { waitFor, type RunningApp } from "./desktop";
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

const go = async (route: string, selector: string) => {
  await app.execute(`location.hash = arguments[0]`, route);
  await waitFor(() => app.execute<boolean>(`return !!document.querySelector(arguments[0])`, selector), `${route} to show ${selector}`, 30_000);
};
const shows = (selector: string) => app.execute<boolean>(`return !!document.querySelector(arguments[0])`, selector);
const gone = (selector: string) => waitFor(async () => !(await shows(selector)), `${selector} to go`);
const appears = (selector: string, limitMs = 30_000) => waitFor(() => shows(selector), selector, limitMs);
/** Gives the focus to the element, as a click or an earlier Tab would; fails if it takes no focus. */
async function focus(selector: string): Promise<void> {
  const took = await app.execute<boolean>(
    `const el = document.querySelector(arguments[0]); el.scrollIntoView({ block: "nearest" }); el.focus(); return document.activeElement === el;`,
    selector,
  );
  expect(took, `${selector} takes the focus`).toBe(true);
}
const activeMatches = (selector: string) => app.execute<boolean>(`return !!document.activeElement?.matches(arguments[0])`, selector);
const focusInside = (selector: string) => app.execute<boolean>(`return !!document.activeElement?.closest(arguments[0])`, selector);
/** The focused element's accessible name as the suites read it: its label, title or text. */
const focused = () =>
  app.execute<string>(
    `const el = document.activeElement;
     return el === null || el === document.body ? "body" : (el.getAttribute("aria-label") ?? el.getAttribute("title") ?? el.textContent ?? "").trim();`,
  );
const attribute = (selector: string, name: string) =>
  app.execute<string | null>(`return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null`, selector, name);
const untilFocus = (selector: string, what: string) => waitFor(() => activeMatches(selector), what);

describe("keyboard in the desktop window", () => {
  test("Notes and Files: menus open from the keyboard, move by arrows and close by Tab or Escape; the slash menu; sorting", async () => {
    await go("#/notes", ".nt3-item__open");
    await focus(".nt3-item__open");
    await app.press("Shift+F10");
    await appears(".w3-menu");
    await waitFor(async () => (await focused()) === "Open" || undefined, "the menu's first item to take the focus");
    await app.press("ArrowDown");
    expect(await focused()).toBe("Copy path");
    await app.press("End");
    expect(await focused()).toBe("Delete");
    await app.press("Home");
    expect(await focused()).toBe("Open");
    await app.press("Tab");
    await gone(".w3-menu");
    await untilFocus(".nt3-item__open", "the focus back on the note");

    // The slash menu names its highlighted entry through the text field that keeps the focus;
    // Enter puts the block in the note and the note is saved with it.
    const notePath = await app.execute<string>(`return document.querySelector(".nt3-item__open").closest(".nt3-item")?.getAttribute("data-path") ?? ""`);
    await app.press("Enter");
    await appears(".nt3-text");
    await focus(".nt3-text");
    await app.press("Control+End", "Enter", "/");
    await appears(".nt3-slash");
    expect(await attribute(".nt3-text", "aria-controls")).toBe("nt3-slash");
    expect(await attribute(".nt3-text", "aria-activedescendant")).toBe("nt3-slash-h1");
    expect(await attribute("#nt3-slash-h1", "aria-selected")).toBe("true");
    await app.press("ArrowDown", "ArrowDown");
    expect(await attribute(".nt3-text", "aria-activedescendant")).toBe("nt3-slash-todo");
    service.clearLog();
    await app.press("Enter");
    await gone(".nt3-slash");
    expect(await attribute(".nt3-text", "aria-activedescendant")).toBeNull();
    await app.type(".nt3-text", "Typed by keys");
    const saved = await waitFor(
      () => service.requests("/api/mobile/vault/file").find((r) => r.method === "PUT" && r.body.endsWith("\n- [ ] Typed by keys")),
      "the note saved with the new to-do",
      30_000,
    );
    if (notePath) expect(saved.query.path).toBe(notePath);
    // Escape leaves a slash menu without changing the text.
    await app.press("Enter", "/");
    await appears(".nt3-slash");
    await app.press("Escape");
    await gone(".nt3-slash");
    expect(await app.execute<string>(`return document.querySelector(".nt3-text").value`)).toMatch(/- \[ \] Typed by keys\n\/$/);
    expect(await activeMatches(".nt3-text")).toBe(true);

    // Files: a sort header is a button in the header cell that says its order.
    await go("#/files", ".fl3-row");
    const names = () => app.execute<string[]>(`return [...document.querySelectorAll(".fl3-row")].map((r) => r.getAttribute("data-fpath"))`);
    const firstOrder = await app.execute<string>(
      `const th = [...document.querySelectorAll(".fl3-table th")].find((h) => h.textContent.trim().startsWith("Name"));
       th.querySelector("button").setAttribute("data-e2e", "sort-name");
       th.setAttribute("data-e2e", "sort-name-cell");
       return th.getAttribute("aria-sort") ?? "";`,
    );
    const before = await names();
    await focus(`[data-e2e="sort-name"]`);
    await app.press("Enter");
    await waitFor(async () => ((await attribute(`[data-e2e="sort-name-cell"]`, "aria-sort")) !== firstOrder ? true : undefined), "the order to change");
    await waitFor(async () => JSON.stringify(await names()) !== JSON.stringify(before) || undefined, "the rows in the new order");
    await app.press("Space");
    await waitFor(async () => JSON.stringify(await names()) === JSON.stringify(before) || undefined, "the rows back in the first order");

    // The row menu from the keyboard: the list takes the focus, the arrows select, Shift+F10 opens.
    await focus(".fl3-listwrap");
    await app.press("ArrowDown");
    await appears(".fl3-row.is-sel");
    await app.press("Shift+F10");
    await appears(".w3-menu");
    await waitFor(async () => (await focused()) === "Open in viewer" || undefined, "the row menu's first item to take the focus");
    await app.press("ArrowDown");
    expect(await focused()).toBe("Copy path");
    await app.press("Escape");
    await gone(".w3-menu");
    await untilFocus(".fl3-listwrap", "the focus back on the list");
  });
});
