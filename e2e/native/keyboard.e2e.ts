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

/** Tags the first element matching `selector` whose text starts with `text` as [data-e2e=name], for the key walks to focus. */
async function mark(selector: string, text: string, name: string): Promise<string> {
  await waitFor(
    () =>
      app.execute<boolean>(
        `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim().startsWith(arguments[1]));
         document.querySelectorAll(\`[data-e2e="\${arguments[2]}"]\`).forEach((e) => e.removeAttribute("data-e2e"));
         el?.setAttribute("data-e2e", arguments[2]);
         return !!el;`,
        selector,
        text,
        name,
      ),
    `${selector} "${text}"`,
  );
  return `[data-e2e="${name}"]`;
}

/** Presses Tab and Shift+Tab in turn `count` times, checking after each that the focus stayed inside `selector`. */
async function tabsStayInside(selector: string, count: number): Promise<void> {
  for (let i = 0; i < count; i++) {
    const key = i % 4 === 3 ? "Shift+Tab" : "Tab";
    await app.press(key);
    expect(await focusInside(selector), `${key} #${i + 1} stays inside ${selector}`).toBe(true);
  }
}

/** Moves the Files selection to `path` with the arrow keys (the list has the focus). */
async function selectRow(path: string): Promise<void> {
  const where = () =>
    app.execute<{ at: number; selected: number }>(
      `const rows = [...document.querySelectorAll(".fl3-row")];
       return { at: rows.findIndex((r) => r.getAttribute("data-fpath") === arguments[0]), selected: rows.findIndex((r) => r.classList.contains("is-sel")) };`,
      path,
    );
  for (let i = 0; i < 60; i++) {
    const { at, selected } = await where();
    expect(at, `${path} listed`).toBeGreaterThanOrEqual(0);
    if (at === selected) return;
    await app.press(selected < 0 || at > selected ? "ArrowDown" : "ArrowUp");
    await waitFor(async () => (await where()).selected !== selected || undefined, "the selection to move");
  }
  throw new Error(`the arrows did not reach ${path}`);
}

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
    const notePath = await app.execute<string>(`return document.querySelector(".nt3-item__open").closest(".nt3-item").getAttribute("data-path")`);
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
    expect(saved.query.path).toBe(notePath);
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
  test("the document canvas: opened from the Files list, its scroll area scrolls a PDF, the resizer moves, tabs close by Enter, Space and Delete, closing gives the focus back", async () => {
    writeFileSync(join(service.vaultDir, "docs/keys-one.md"), "# Keys one\n\nOpened from the list.\n");
    writeFileSync(join(service.vaultDir, "docs/keys-two.md"), "# Keys two\n\nOpened from the list.\n");
    await go("#/files", '.fl3-row[data-fpath="docs"]');
    await focus(".fl3-listwrap");
    await selectRow("docs");
    await app.press("Enter");
    await appears('.fl3-row[data-fpath="docs/field-handbook.pdf"]');
    await selectRow("docs/field-handbook.pdf");
    await app.press("Enter");
    await appears(".viewer-canvas .viewer-host.is-ready .viewer-pdf-page canvas", 60_000);
    expect(await activeMatches(".fl3-listwrap")).toBe(true);
    // The list beside the canvas keeps room to be used.
    expect(await app.execute<number>(`return document.querySelector(".fl3-listwrap").getBoundingClientRect().width`)).toBeGreaterThanOrEqual(300);

    // The scroll area takes the focus, and the keys a person scrolls with move through the pages.
    await focus(".viewer-canvas .viewer-host");
    const scrolled = () => app.execute<number>(`return document.querySelector(".viewer-canvas .viewer-host").scrollTop`);
    expect(await scrolled()).toBe(0);
    await app.press("ArrowDown");
    await waitFor(async () => (await scrolled()) > 0 || undefined, "ArrowDown to scroll the document");
    const afterArrow = await scrolled();
    await app.press("PageDown");
    await waitFor(async () => (await scrolled()) > afterArrow + 100 || undefined, "PageDown to scroll a page further");
    await app.press("Space");
    const afterSpace = await waitFor(async () => {
      const top = await scrolled();
      return top > afterArrow + 200 ? top : undefined;
    }, "Space to scroll further");
    await app.press("End");
    await waitFor(
      () => app.execute<boolean>(`const h = document.querySelector(".viewer-canvas .viewer-host"); return h.scrollTop > arguments[0] && h.scrollTop >= h.scrollHeight - h.clientHeight - 2`, afterSpace),
      "End to reach the end of the document",
    );
    await app.press("Home");
    await waitFor(async () => (await scrolled()) === 0 || undefined, "Home to go back to the top");
    expect(await activeMatches(".viewer-canvas .viewer-host")).toBe(true);

    // The resizer: ArrowLeft widens the canvas (Shift for a larger step), ArrowRight narrows it.
    await focus(".resizer-canvas");
    const width = async () => Number(await attribute(".resizer-canvas", "aria-valuenow"));
    const shownWidth = async () => Number.parseFloat(await app.execute<string>(`return document.querySelector(".viewer-canvas").style.width`));
    const start = await width();
    await app.press("ArrowRight");
    await waitFor(async () => (await width()) === start - 16 || undefined, "ArrowRight to narrow the canvas");
    await app.press("Shift+ArrowLeft");
    await waitFor(async () => (await width()) === start + 48 || undefined, "Shift+ArrowLeft to widen it by a larger step");
    // The canvas shows the width set, or less while the view beside it needs the room.
    const shown = await shownWidth();
    expect(shown).toBeGreaterThanOrEqual(300);
    expect(shown).toBeLessThanOrEqual(start + 48);
    await app.press("ArrowRight", "ArrowRight", "ArrowRight");
    await waitFor(async () => (await width()) === start || undefined, "the canvas back at its width");

    // Tabs: the close button closes by Enter or Space, and Delete on a tab closes it.
    const tabs = () => app.execute<string[]>(`return [...document.querySelectorAll(".viewer-tab")].map((t) => t.getAttribute("title"))`);
    const openFromList = async (path: string) => {
      await focus(".fl3-listwrap");
      await selectRow(path);
      await app.press("Enter");
      await waitFor(async () => (await tabs()).includes(path) || undefined, `${path} in a tab`);
    };
    for (const key of ["Enter", "Space"]) {
      await openFromList("docs/keys-one.md");
      expect(await tabs()).toEqual(["docs/field-handbook.pdf", "docs/keys-one.md"]);
      await focus('.viewer-tab-close[aria-label="Close keys-one.md"]');
      await app.press(key);
      await waitFor(async () => (await tabs()).length === 1 || undefined, `${key} on the close button to close the tab`);
      // The key is the button's own: the Files list does not open its selected row again.
      expect(await tabs()).toEqual(["docs/field-handbook.pdf"]);
    }
    await openFromList("docs/keys-two.md");
    await focus('.viewer-tab[title="docs/field-handbook.pdf"]');
    await app.press("Delete");
    await waitFor(async () => JSON.stringify(await tabs()) === JSON.stringify(["docs/keys-two.md"]) || undefined, "Delete on a tab to close it");

    // Closed by keyboard, the canvas gives the focus back to the list it was opened from.
    await focus('.viewer-canvas-head button[title="Close canvas"]');
    await app.press("Enter");
    await gone(".viewer-canvas");
    await untilFocus(".fl3-listwrap", "the focus back on the Files list");
  });

  test("Plan and Lists: the drawer and the column dialog keep Tab inside, Control+Z undoes, pool cards and Timeline lines move by keys", async () => {
    const day = (n: number) => {
      const d = new Date(`${new Date().toISOString().slice(0, 10)}T00:00:00Z`);
      d.setUTCDate(d.getUTCDate() + n);
      return d.toISOString().slice(0, 10);
    };
    mkdirSync(join(service.vaultDir, "planner"), { recursive: true });
    writeFileSync(join(service.vaultDir, "planner", `${day(0)}.md`), `# Plan — ${day(0)}\n\n- [ ] Keyboard line\n`);
    writeFileSync(join(service.vaultDir, "planner", `${day(1)}.md`), "");
    await go("#/plan", ".pl3-step");

    // The drawer: Enter on a step opens it, Tab and Shift+Tab stay inside, Escape gives the focus back.
    await mark(".pl3-step__text", "", "step");
    await focus(`[data-e2e="step"]`);
    await app.press("Enter");
    await appears(".w3-drawer");
    await waitFor(() => focusInside(".w3-drawer"), "the focus in the drawer");
    await tabsStayInside(".w3-drawer", 8);
    await app.press("Escape");
    await gone(".w3-drawer");
    await untilFocus(`[data-e2e="step"]`, "the focus back on the step");

    // Marked done by Space, undone by Control+Z while the toast shows: the service gets both.
    const text = await app.execute<string>(
      `const row = document.querySelector(".pl3-step:not(.is-done)");
       row.querySelector('button[aria-label^="Mark done"]').setAttribute("data-e2e", "done");
       return row.querySelector(".pl3-step__text").textContent;`,
    );
    const writes = () => service.requests("/api/mobile/nextsteps").filter((r) => r.method !== "GET");
    service.clearLog();
    await focus(`[data-e2e="done"]`);
    await app.press("Space");
    await appears(".w3-toast .w3-toast__undo");
    await waitFor(() => writes().length === 1 || undefined, "the step marked done on the service");
    expect(JSON.parse(writes()[0]!.body)).toMatchObject({ checked: true });
    expect(await attribute(".w3-toast__undo", "aria-keyshortcuts")).toBe("Control+Z");
    await app.press("Control+z");
    await waitFor(() => writes().length === 2 || undefined, "the undo on the service");
    expect(JSON.parse(writes()[1]!.body)).toMatchObject({ checked: false });
    await waitFor(
      () => app.execute<boolean>(`return [...document.querySelectorAll(".pl3-step:not(.is-done) .pl3-step__text")].some((t) => t.textContent === arguments[0])`, text),
      "the step open again",
    );

    // Planner: a pool card is a button that Enter puts on the day.
    await focus(await mark(".w3-seg__btn", "Planner", "planner"));
    await app.press("Enter");
    await appears(".pl3-pool .pl3-card");
    // Pressed at once, while the day may still be loading: the card waits for the day's text.
    const cardText = await app.execute<string>(`return document.querySelector(".pl3-pool .pl3-card .pl3-card__text").textContent`);
    service.clearLog();
    await focus(".pl3-pool .pl3-card");
    await app.press("Enter");
    await waitFor(
      () => app.execute<boolean>(`return [...document.querySelectorAll(".pl3-dayrow")].some((r) => r.textContent.includes(arguments[0]))`, cardText),
      "the card on the day",
    );
    await waitFor(
      () => service.requests(`/api/mobile/planner/${day(0)}`).find((r) => r.method === "PUT" && r.body.includes(cardText)),
      "the day saved with the card",
    );

    // Timeline: Shift+ArrowRight on a line's box moves it to the next day, and the focus follows.
    await focus(await mark(".w3-seg__btn", "Timeline", "timeline"));
    await app.press("Enter");
    await appears(`.pl3-lane[data-day="${day(0)}"] .pl3-chip`);
    await mark(`.pl3-lane[data-day="${day(0)}"] .pl3-chip`, "Keyboard line", "line");
    await focus(`[data-e2e="line"] .w3-check`);
    service.clearLog();
    await app.press("Shift+ArrowRight");
    await waitFor(
      () => app.execute<boolean>(`return [...document.querySelectorAll('.pl3-lane[data-day="${day(1)}"] .pl3-chip')].some((c) => c.textContent.includes("Keyboard line"))`),
      "the line on the next day",
    );
    const puts = () => service.requests("/api/mobile/planner/").filter((r) => r.method === "PUT").map((r) => r.path);
    await waitFor(() => puts().length === 2 || undefined, "both days saved");
    expect(puts()).toEqual([`/api/mobile/planner/${day(1)}`, `/api/mobile/planner/${day(0)}`]);
    await waitFor(() => focusInside(`.pl3-lane[data-day="${day(1)}"]`), "the focus on the moved line");

    // Lists: the column dialog keeps Tab inside; Escape and saving give the focus back to its opener.
    await go("#/lists", ".ls3-card");
    await focus(await mark(".ls3-card", "Vendors", "vendors"));
    await app.press("Enter");
    await appears("tbody tr.ls3-row");
    const opener = await mark(".w3-btn", "Column", "column");
    await focus(opener);
    await app.press("Enter");
    await appears(".ls3-dialog");
    await waitFor(() => focusInside(".ls3-dialog"), "the focus in the dialog");
    await tabsStayInside(".ls3-dialog", 16);
    await app.press("Escape");
    await gone(".ls3-dialog");
    await untilFocus(opener, "the focus back on the Column button");
    await app.press("Enter");
    await appears(".ls3-dialog");
    await untilFocus(".ls3-dialog input", "the focus in the name field");
    service.clearLog();
    await app.press("K", "e", "y", "s", "Enter");
    await gone(".ls3-dialog");
    await untilFocus(opener, "the focus back on the Column button after saving");
    await waitFor(
      () => service.requests("/api/mobile/vault/file").find((r) => r.method === "PUT" && /\bKeys\b/.test(r.body)),
      "the list saved with the new column",
      30_000,
    );
  });

  test("Meetings and Ask: the brief toggle says it is expanded, a capture keeps the focus, Escape hides a citation card", async () => {
    await go("#/meetings", ".dm-starter");
    const brief = await mark(".dm-starter-actions button", "Prepare with a brief", "brief");
    expect(await attribute(brief, "aria-expanded")).toBe("false");
    await focus(brief);
    await app.press("Enter");
    await waitFor(async () => (await attribute(brief, "aria-expanded")) === "true" || undefined, "the brief shown");
    const rail = await attribute(brief, "aria-controls");
    expect(await shows(`#${rail}`)).toBe(true);
    expect(await activeMatches(brief)).toBe(true);
    await app.press("Space");
    await waitFor(async () => (await attribute(brief, "aria-expanded")) === "false" || undefined, "the brief hidden");

    await focus(".dm-title-input");
    await app.press("F", "o", "c", "u", "s");
    await focus(await mark(".dm-starter button", "Mic only", "mic"));
    await app.press("Enter");
    await focus(await mark(".dm-starter-actions button", "Start capture", "start"));
    await app.press("Enter");
    // The desktop window has no speech recognition, but the capture starts (it says so) and the
    // live screen takes the focus once it shows; stopping puts it on the meeting note's heading.
    await appears(".dm-live .dm-stop:not([disabled])", 60_000);
    await untilFocus(".dm-live-title", "the focus on the live title");
    const meeting = await waitFor(() => service.requests("/api/mobile/meetings").find((r) => r.method === "POST" && r.body.includes('"Focus"')), "the meeting on the service");
    expect(meeting).toBeDefined();
    await focus(".dm-stop");
    await app.press("Enter");
    await appears(".dm-post-head h1", 60_000);
    await untilFocus(".dm-post-head h1", "the focus on the meeting note's heading");
    await waitFor(() => service.requests("/api/mobile/meetings/").find((r) => r.method === "POST" && r.path.endsWith("/stop")), "the meeting stopped on the service");

    // Ask: a question typed and sent by Enter; a citation card shown by the focus hides on Escape.
    await go("#/ask", ".ask-model__btn:not([disabled])");
    await focus(".ask-composer__input");
    await app.type(".ask-composer__input", "Show the pricing code for the Atlas tiers");
    await app.press("Enter");
    await appears(".ask-foot", 60_000);
    const cardShown = () => app.execute<boolean>(`const card = document.querySelector(".ask-cite__card"); return !!card && getComputedStyle(card).visibility !== "hidden" && getComputedStyle(card).display !== "none"`);
    await focus(".ask-cite__chip");
    await waitFor(cardShown, "the citation card shown by the focus");
    await app.press("Escape");
    await waitFor(async () => !(await cardShown()), "Escape to hide the card");
    expect(await activeMatches(".ask-cite__chip")).toBe(true);
  });
});

