// Plan in Chromium against the local service: ticking with Undo, the board's drop on Done,
// the planner day (add, delete with Undo, a failed read), moving a line across the timeline,
// risks, and the failure paths, each checked against the service's request log.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const NEXT = "/api/mobile/nextsteps";
const today = () => new Date().toISOString().slice(0, 10);
const plannerPath = (date: string) => `/api/mobile/planner/${date}`;

/** The date `n` days from today's UTC date, as the page computes it in a UTC browser. */
function dayFromToday(n: number): string {
  const d = new Date(`${today()}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + n);
  return d.toISOString().slice(0, 10);
}

function writePlannerPage(date: string, text: string) {
  mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
  writeFileSync(join(app.service.vaultDir, "planner", `${date}.md`), text);
}

async function open(mode?: string) {
  ({ page } = await openView(app, "/plan", ".pl3"));
  await page.emulateMedia({ reducedMotion: "reduce" });
  if (mode) await page.getByRole("tab", { name: mode }).click();
}

const toast = () => page.locator(".w3-toast");

/** Drags by hand: the drag starts before anything scrolls, so the card under the pointer is the one meant. */
async function drag(source: Locator, target: Locator) {
  await source.hover();
  await page.mouse.down();
  const box = (await source.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2 + 6, box.y + box.height / 2 + 6, { steps: 3 });
  await target.hover();
  await page.mouse.up();
}
const stepRow = (text: string) => page.locator(".pl3-step", { hasText: text });

describe("next steps", () => {
  it("ticks an item, and Undo sends the opposite value with no second toast", async () => {
    await open();
    await stepRow("Press kit with screenshots").waitFor();
    await expect.poll(() => page.locator(".w3-head__sub").textContent()).toMatch(/^\d+ open · \d+ total$/);
    await workspaceScreenshot(page, "plan-list");
    app.service.clearLog();
    await stepRow("Press kit with screenshots").getByRole("button", { name: "Mark done" }).click();
    await toast().filter({ hasText: "Marked done" }).waitFor();
    expect(JSON.parse(logged(app, "PATCH", NEXT)[0]!.body)).toEqual({ source: "projects/atlas/launch-plan.md", line: 10, checked: true });
    await toast().getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(2);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[1]!.body)).toMatchObject({ checked: false });
    await expect.poll(() => stepRow("Press kit with screenshots").getAttribute("class")).not.toContain("is-done");
    await page.waitForTimeout(300);
    expect(await toast().count()).toBe(0);
  });

  it("reverts a refused tick and says so", async () => {
    await open();
    await stepRow("Archive the old cluster").waitFor();
    app.service.fault({ path: NEXT, method: "PATCH", status: 500, times: 1 });
    await stepRow("Archive the old cluster").getByRole("button", { name: "Mark done" }).click();
    await toast().filter({ hasText: "Couldn't update — reverted" }).waitFor();
    expect(await stepRow("Archive the old cluster").getAttribute("class")).not.toContain("is-done");
  });

  it("keyboard: j moves the cursor, Space ticks, Enter opens the drawer and Escape closes it", async () => {
    await open();
    await page.locator(".pl3-step").first().waitFor();
    await page.locator(".pl3-list").focus();
    await page.keyboard.press("j");
    const second = (await page.locator(".pl3-step").nth(1).locator(".pl3-step__text").textContent())!;
    await expect.poll(() => page.locator(".pl3-step.is-sel .pl3-step__text").textContent()).toBe(second);
    await page.keyboard.press("Enter");
    await page.locator(".w3-drawer", { hasText: second }).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".w3-drawer").count()).toBe(0);
  });

  it("a new task goes on today's page; when that fails the text comes back", async () => {
    const date = today();
    writePlannerPage(date, "");
    await open();
    await stepRow("Press kit").waitFor();
    app.service.clearLog();
    const field = page.getByPlaceholder("New task — press Enter (n to focus)");
    await field.fill("Call  the vendor");
    await field.press("Enter");
    await toast().filter({ hasText: "Added to today" }).waitFor();
    expect(await field.inputValue()).toBe("");
    expect(logged(app, "PUT", plannerPath(date))[0]!.body).toBe(`# Plan — ${date}\n- [ ] Call the vendor\n`);

    app.service.fault({ path: plannerPath(date), method: "PUT", status: 500, times: 1 });
    await field.fill("Second task");
    await field.press("Enter");
    await toast().filter({ hasText: "Couldn't add to today" }).waitFor();
    await expect.poll(() => field.inputValue()).toBe("Second task");

    app.service.fault({ path: plannerPath(date), method: "GET", status: 500, times: 1 });
    app.service.clearLog();
    await field.press("Enter");
    await toast().filter({ hasText: "Couldn't add to today" }).waitFor();
    expect(logged(app, "PUT", plannerPath(date))).toHaveLength(0);
  });

  it("a group of 600 rows draws only those near the view: the last is reached and ticked, the focused row stays, the cursor scrolls into view", async () => {
    mkdirSync(join(app.service.vaultDir, "projects", "longrun"), { recursive: true });
    const lines = Array.from({ length: 600 }, (_, i) => `- [ ] Long step ${i} ${"with words ".repeat(i % 5)}`);
    writeFileSync(join(app.service.vaultDir, "projects", "longrun", "tasks.md"), `# Tasks\n\n${lines.join("\n")}\n`);
    await open();
    await page.getByPlaceholder("Search…").fill("Long step");
    await stepRow("Long step 0 ").waitFor();
    expect(await page.locator(".pl3-step").count()).toBeLessThan(80);
    // The list scrolls with the page: the nearest scrolling ancestor, scrolled to the end, or its visible box.
    const scroller = (toEnd: boolean) =>
      page.locator(".pl3-list").evaluate((list, end) => {
        let el = list.parentElement;
        while (el && !/(auto|scroll)/.test(getComputedStyle(el).overflowY)) el = el.parentElement;
        const scrolling = el ?? document.scrollingElement!;
        if (end) scrolling.scrollTop = scrolling.scrollHeight;
        const rect = scrolling.getBoundingClientRect();
        return { top: Math.max(0, rect.top), bottom: Math.min(window.innerHeight, rect.bottom) };
      }, toEnd);

    // A focused row stays in the page while the list scrolls away from it.
    await stepRow("Long step 0 ").getByRole("button", { name: "Mark done" }).focus();
    await scroller(true);
    const last = stepRow("Long step 599 ");
    await last.waitFor();
    expect(await page.locator(".pl3-step").count()).toBeLessThan(80);
    expect(await page.evaluate(() => document.activeElement?.closest(".pl3-step")?.querySelector(".pl3-step__text")?.textContent)).toBe("Long step 0");
    expect(await last.locator(".pl3-step__text").getAttribute("title")).toContain("Long step 599");

    // The cursor (on the first row) moves while the view is at the end: the view follows, and Space ticks the row shown.
    await page.locator(".pl3-list").focus();
    await page.keyboard.press("j");
    await page.keyboard.press("j");
    const selected = page.locator(".pl3-step.is-sel");
    await expect.poll(() => selected.textContent()).toContain("Long step 2 ");
    const box = (await selected.boundingBox())!;
    const view = await scroller(false);
    expect(box.y).toBeGreaterThanOrEqual(view.top);
    expect(box.y + box.height).toBeLessThanOrEqual(view.bottom);
    app.service.clearLog();
    await page.keyboard.press(" ");
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(1);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[0]!.body)).toEqual({ source: "projects/longrun/tasks.md", line: 5, checked: true });

    // The last row, scrolled to, is ticked on the service.
    await scroller(true);
    app.service.clearLog();
    await last.getByRole("button", { name: "Mark done" }).click();
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(1);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[0]!.body)).toEqual({ source: "projects/longrun/tasks.md", line: 602, checked: true });
  });
});

describe("board", () => {
  it("a card dropped on Done is ticked", async () => {
    await open("Board");
    const card = page.locator(".pl3-card", { hasText: "Rehearse the cut-over" });
    await card.waitFor();
    await workspaceScreenshot(page, "plan-board");
    app.service.clearLog();
    await drag(card, page.locator(".pl3-col--done"));
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(1);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[0]!.body)).toMatchObject({ source: "projects/harbor/migration-notes.md", line: 8, checked: true });
    await page.locator(".pl3-col--done .pl3-card", { hasText: "Rehearse the cut-over" }).waitFor();
    // Back again: a checked card dropped on a project column is unticked.
    await drag(page.locator(".pl3-col--done .pl3-card", { hasText: "Rehearse the cut-over" }), page.locator(".pl3-col").first());
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(2);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[1]!.body)).toMatchObject({ checked: false });
  });

  it("a column of 600 cards draws only those near its view; scrolling reaches the last, which still takes a drop", async () => {
    mkdirSync(join(app.service.vaultDir, "projects", "longrun"), { recursive: true });
    const lines = Array.from({ length: 600 }, (_, i) => `- [ ] Long step ${i} ${"with words ".repeat(i % 5)}`);
    writeFileSync(join(app.service.vaultDir, "projects", "longrun", "tasks.md"), `# Tasks\n\n${lines.join("\n")}\n`);
    await open("Board");
    const column = page.locator(".pl3-col", { has: page.locator(".pl3-col__head", { hasText: "Longrun" }) });
    await column.locator(".pl3-card", { hasText: "Long step 0 " }).waitFor();
    expect(await column.locator(".w3-tag").textContent()).toBe("600");
    expect(await column.locator(".pl3-card").count()).toBeLessThan(80);
    await column.locator(".pl3-col__body").evaluate((el) => (el.scrollTop = el.scrollHeight));
    const last = column.locator(".pl3-card", { hasText: "Long step 599 " });
    await last.waitFor();
    expect(await column.locator(".pl3-card").count()).toBeLessThan(80);
    expect(await last.locator(".pl3-card__text").getAttribute("title")).toContain("Long step 599");
    app.service.clearLog();
    await drag(last, page.locator(".pl3-col--done"));
    await expect.poll(() => logged(app, "PATCH", NEXT).length).toBe(1);
    expect(JSON.parse(logged(app, "PATCH", NEXT)[0]!.body)).toMatchObject({ source: "projects/longrun/tasks.md", checked: true });
  });
});

describe("planner day", () => {
  it("adds, deletes with Undo back in place, and reverts a refused save", async () => {
    const date = today();
    writePlannerPage(date, `# Plan — ${date}\n\n- [ ] First\n- [ ] Second\n- [ ] Third\n`);
    await open("Planner");
    await page.locator(".pl3-dayrow", { hasText: "Second" }).waitFor();
    await workspaceScreenshot(page, "plan-planner");
    app.service.clearLog();

    await page.locator(".pl3-dayrow", { hasText: "Second" }).hover();
    await page.locator(".pl3-dayrow", { hasText: "Second" }).getByRole("button", { name: "Delete" }).click();
    await toast().filter({ hasText: "Item deleted" }).waitFor();
    expect(logged(app, "PUT", plannerPath(date))[0]!.body).toBe(`# Plan — ${date}\n\n- [ ] First\n- [ ] Third\n`);
    // A change made after the delete stays when the delete is undone; the line goes back to its old place.
    await page.getByPlaceholder("Add a task for this day…").fill("Fourth");
    await page.getByRole("button", { name: "Add" }).click();
    await expect.poll(() => logged(app, "PUT", plannerPath(date)).length).toBe(2);
    await toast().getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => logged(app, "PUT", plannerPath(date)).at(-1)?.body).toBe(`# Plan — ${date}\n\n- [ ] First\n- [ ] Second\n- [ ] Third\n- [ ] Fourth\n`);

    app.service.fault({ path: plannerPath(date), method: "PUT", status: 500, times: 1 });
    await page.locator(".pl3-dayrow", { hasText: "First" }).getByRole("button", { name: "Mark done" }).click();
    await toast().filter({ hasText: "Couldn't save — reverted" }).waitFor();
    expect(await page.locator(".pl3-dayrow", { hasText: "First" }).getAttribute("class")).not.toContain("is-done");
  });

  it("a pool card dropped on the day is added with its source; a day whose read failed takes no drop", async () => {
    const date = dayFromToday(9);
    writePlannerPage(date, "");
    await open("Planner");
    await page.locator(".pl3-pool .pl3-card").first().waitFor();
    await page.locator(".pl3-day input[type=date]").fill(date);
    await page.locator(".pl3-day .w3-empty", { hasText: "Nothing planned" }).waitFor();
    app.service.clearLog();
    await page.locator(".pl3-pool .pl3-card", { hasText: "Recruit four more interviewees" }).dragTo(page.locator(".pl3-day__head"));
    await expect.poll(() => logged(app, "PUT", plannerPath(date)).length).toBe(1);
    expect(logged(app, "PUT", plannerPath(date))[0]!.body).toBe(`# Plan — ${date}\n- [ ] Recruit four more interviewees  (projects/orchard/research-plan.md)\n`);

    const broken = dayFromToday(10);
    app.service.fault({ path: plannerPath(broken), method: "GET", status: 500 });
    await page.locator(".pl3-day input[type=date]").fill(broken);
    await page.locator(".pl3-day", { hasText: "Couldn't load the planner." }).waitFor();
    app.service.clearLog();
    await page.locator(".pl3-pool .pl3-card").first().dragTo(page.locator(".pl3-day__head"));
    await toast().filter({ hasText: "couldn't be read" }).waitFor();
    expect(logged(app, "PUT", plannerPath(broken))).toHaveLength(0);
  });

  it("a slow reply for a date no longer shown is dropped", async () => {
    const slow = dayFromToday(11);
    const next = dayFromToday(12);
    writePlannerPage(slow, `# Plan — ${slow}\n\n- [ ] From the slow day\n`);
    writePlannerPage(next, `# Plan — ${next}\n\n- [ ] From the shown day\n`);
    await open("Planner");
    app.service.fault({ path: plannerPath(slow), method: "GET", delayMs: 1500, times: 1 });
    await page.locator(".pl3-day input[type=date]").fill(slow);
    await page.locator(".pl3-day input[type=date]").fill(next);
    await page.locator(".pl3-dayrow", { hasText: "From the shown day" }).waitFor();
    await page.waitForTimeout(1800);
    expect(await page.locator(".pl3-dayrow", { hasText: "From the slow day" }).count()).toBe(0);
  });
});

describe("timeline", () => {
  it("moves a line to another day: the target is saved first, then the source", async () => {
    const from = dayFromToday(-1);
    const to = dayFromToday(1);
    writePlannerPage(from, `# Plan — ${from}\n\n- [ ] Move me\n- [x] Stay\n`);
    writePlannerPage(to, "");
    await open("Timeline");
    await page.locator(".pl3-chip", { hasText: "Move me" }).waitFor();
    await workspaceScreenshot(page, "plan-timeline");
    app.service.clearLog();
    await page.locator(".pl3-chip", { hasText: "Move me" }).dragTo(page.getByLabel("Tomorrow"));
    await toast().filter({ hasText: "Moved to Tomorrow" }).waitFor();
    const puts = app.service.requests("/api/mobile/planner/").filter((r) => r.method === "PUT");
    expect(puts.map((r) => r.path)).toEqual([plannerPath(to), plannerPath(from)]);
    expect(puts[0]!.body).toBe(`# Plan — ${to}\n- [ ] Move me\n`);
    expect(puts[1]!.body).toBe(`# Plan — ${from}\n\n- [x] Stay\n`);
  });
});

describe("risks", () => {
  it("acknowledges with Undo, reverts a refused change, and opens the drawer", async () => {
    await open("Risks");
    await page.locator(".pl3-risk").first().waitFor();
    expect(await page.locator(".pl3-risk__title").first().textContent()).toBe("Payment provider certification slips");
    await workspaceScreenshot(page, "plan-risks");
    app.service.clearLog();
    await page.locator(".pl3-risk", { hasText: "Legacy export jobs" }).getByRole("button", { name: "Acknowledge" }).click();
    await toast().filter({ hasText: "Acknowledged" }).waitFor();
    expect(JSON.parse(logged(app, "PATCH", "/api/mobile/risks/risk-2")[0]!.body)).toEqual({ acked: true });
    await toast().getByRole("button", { name: "Undo" }).click();
    await expect.poll(() => logged(app, "PATCH", "/api/mobile/risks/risk-2").length).toBe(2);

    app.service.fault({ path: "/api/mobile/risks/risk-3", method: "PATCH", status: 500, times: 1 });
    await page.locator(".pl3-risk", { hasText: "Interview panel" }).getByRole("button", { name: "Acknowledge" }).click();
    await toast().filter({ hasText: "Couldn't update — reverted" }).waitFor();
    expect(await page.locator(".pl3-risk", { hasText: "Interview panel" }).getAttribute("class")).not.toContain("is-acked");

    await page.locator(".pl3-risk__title", { hasText: "Payment provider" }).click();
    await page.locator(".w3-drawer", { hasText: "Book a pre-review slot" }).waitFor();
    expect(await page.locator(".w3-drawer__meta").textContent()).toBe("Critical · atlas · Mara");
    app.service.clearLog();
    await page.getByRole("button", { name: "Create linked note" }).click();
    await toast().filter({ hasText: "Linked note created" }).waitFor();
    expect(JSON.parse(logged(app, "POST", "/api/mobile/notes")[0]!.body)).toMatchObject({ title: "Risk: Payment provider certification slips", folder: "notes/risks" });
  });

  it("a 501 reply removes the Risks tab even while it is open", async () => {
    await open("Risks");
    await page.locator(".pl3-risk").first().waitFor();
    await page.getByRole("tab", { name: "List" }).click();
    app.service.fault({ path: "/api/mobile/risks", method: "GET", status: 501 });
    await page.getByRole("tab", { name: "Risks" }).click();
    await expect.poll(() => page.getByRole("tab", { name: "Risks" }).count()).toBe(0);
    expect(await page.getByRole("tab", { name: "List" }).getAttribute("aria-selected")).toBe("true");
  });

  it("a failing next-steps read shows the error in List and Board", async () => {
    app.service.fault({ path: NEXT, method: "GET", status: 500 });
    await open();
    await page.locator(".w3-empty", { hasText: "Couldn't load next steps." }).waitFor();
    expect(await page.locator(".w3-head__sub").count()).toBe(0);
    await page.getByRole("tab", { name: "Board" }).click();
    await page.locator(".w3-empty", { hasText: "Couldn't load tasks." }).waitFor();
  });
});
