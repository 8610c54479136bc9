// Lists in Chromium against the local service: the library, typed cells with validation
// and totals, keyboard moves, the debounced save and its body, a new list that never
// replaces a file, route ids, a 5,000-row list kept to a few dozen rows in the page, and the
// failure paths (index, read and write failures, a reply for a list no longer open).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const FILE = "/api/mobile/vault/file";
const INDEX = "/api/mobile/lists";

function writeList(slug: string, text: string) {
  mkdirSync(join(app.service.vaultDir, "lists"), { recursive: true });
  writeFileSync(join(app.service.vaultDir, "lists", `${slug}.md`), text);
}
const readList = (slug: string) => readFileSync(join(app.service.vaultDir, "lists", `${slug}.md`), "utf8");

const BUDGET = [
  "---",
  "list: Budget",
  "columns:",
  "  - {name: Item, type: text}",
  "  - {name: Qty, type: number}",
  "  - {name: Cost, type: money}",
  "  - {name: Site, type: url}",
  "---",
  "| Item | Qty | Cost | Site |",
  "| --- | --- | --- | --- |",
  "| Desk | 2 | 100 | https://example.com/desk |",
  "| Lamp | 1 | 25.5 | javascript://example.com/%0Aalert(1) |",
  "",
  "Prices before tax.",
  "",
].join("\n");

async function open(route = "/lists") {
  ({ page } = await openView(app, route, ".ls3"));
}

const puts = () => logged(app, "PUT", FILE);
const card = (name: string) => page.locator(".ls3-card", { hasText: name });
const back = () => page.locator(".ls3-toolbar").getByRole("button", { name: "Lists" });
const cell = (row: number, column: number) => page.locator(`[data-cell="${row}:${column}"]`);

describe("lists", () => {
  it("opens a list from the library with typed cells, links only for web addresses, and totals", async () => {
    writeList("budget", BUDGET);
    await open();
    await card("Budget").click();
    await cell(1, 0).waitFor();
    expect(await page.locator(".ls3-title").inputValue()).toBe("Budget");
    expect(await page.locator(".ls3-totals td").allTextContents()).toEqual(["Total", "3", "$125.50", ""]);
    const links = page.locator(".ls3-cell-link");
    expect(await links.count()).toBe(1);
    expect(await links.getAttribute("href")).toBe("https://example.com/desk");
    expect(await links.getAttribute("target")).toBe("_blank");
    await workspaceScreenshot(page, "lists-grid");
  });

  it("stores a typed amount as its number, flags a word, and writes 600 ms after the edits, keeping the text after the table", async () => {
    writeList("budget-edit", BUDGET.replace("list: Budget", "list: Budget edit"));
    await open("/lists?id=budget-edit");
    await cell(0, 2).waitFor();
    app.service.clearLog();
    await cell(0, 2).fill("$1,234.50");
    await cell(0, 2).press("Tab");
    expect(await cell(0, 3).evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await cell(0, 2).inputValue()).toBe("1234.5");
    await cell(1, 1).fill("seven");
    await cell(1, 1).press("Enter");
    await page.locator(".ls3-cell-error", { hasText: "Enter a number, like 42" }).waitFor();
    expect(await page.locator(".ls3-totals td").allTextContents()).toEqual(["Total", "2", "$1,260.00", ""]);
    await page.locator(".w3-save", { hasText: "Saved" }).waitFor();
    // One write when both edits land within the pause; a loaded machine can space them past it,
    // and then each write carries newer text. The pause itself is timed in the unit tests.
    await expect.poll(() => readList("budget-edit")).toContain("| Lamp | seven |");
    const sent = puts();
    expect(sent.length).toBeLessThanOrEqual(2);
    expect(new Set(sent.map((p) => p.body)).size).toBe(sent.length);
    for (const put of sent) {
      expect(put.query.path).toBe("lists/budget-edit.md");
      expect(put.status).toBe(200);
    }
    const written = readList("budget-edit");
    expect(written).toContain("| Desk | 2 | 1234.5 | https://example.com/desk |\n| Lamp | seven | 25.5 |");
    expect(written.endsWith("\nPrices before tax.\n")).toBe(true);
  });

  it("moves with the keyboard, Escape restores the stored value, and sorting cycles back to the file order", async () => {
    writeList("keys", BUDGET.replace("list: Budget", "list: Keys"));
    await open("/lists?id=keys");
    await cell(0, 0).click();
    await cell(0, 0).press("ArrowDown");
    expect(await page.locator(".ls3-cell.is-active [data-cell]").getAttribute("data-cell")).toBe("1:0");
    await cell(1, 0).fill("Changed");
    await cell(1, 0).press("Escape");
    expect(await cell(1, 0).inputValue()).toBe("Lamp");
    const names = () => page.locator('[data-cell$=":0"]').evaluateAll((els) => els.map((el) => (el as HTMLInputElement).value));
    const sortCost = () => page.locator(".ls3-headname", { hasText: "Cost" }).click();
    await sortCost();
    expect(await names()).toEqual(["Lamp", "Desk"]);
    await sortCost();
    expect(await names()).toEqual(["Desk", "Lamp"]);
    await sortCost();
    await page.getByPlaceholder("Filter rows…").fill("zzz");
    await page.locator(".ls3-nomatch", { hasText: "No rows match “zzz”." }).waitFor();
    await page.waitForTimeout(800);
    expect(puts()).toHaveLength(0);
  });

  it("draws date cells as text until they take the focus, edits them as date fields, and never erases a text that is not a date", async () => {
    writeList(
      "dates",
      ["---", "list: Dates", "columns:", "  - {name: Item, type: text}", "  - {name: Due, type: date}", "  - {name: Note, type: text}", "---",
        "| Item | Due | Note |", "| --- | --- | --- |", "| Rent | 2026-03-15 | a |", "| Trip | early June | b |", ""].join("\n"),
    );
    await open("/lists?id=dates");
    await cell(0, 2).waitFor();
    const focused = (row: number, column: number) =>
      cell(row, column).evaluate((el) => `${el.tagName.toLowerCase()}:${(el as HTMLInputElement).type}:${el === document.activeElement}`);
    expect(await focused(0, 1)).toBe("button:button:false");
    expect(await page.getByRole("button", { name: "Due, row 1" }).textContent()).toContain("2026");
    expect(await page.getByRole("button", { name: "Due, row 2" }).textContent()).toBe("");

    app.service.clearLog();
    await cell(1, 1).click();
    expect(await focused(1, 1)).toBe("input:date:true");
    expect(await page.getByLabel("Due, row 2").inputValue()).toBe("");
    await page.keyboard.press("Tab");
    expect(await focused(1, 2)).toBe("input:text:true");
    expect(await focused(1, 1)).toBe("button:button:false");

    await cell(0, 2).click();
    await page.keyboard.press("Shift+Tab");
    expect(await focused(0, 1)).toBe("input:date:true");
    await cell(0, 1).fill("2026-07-06");
    await cell(0, 1).press("Enter");
    expect(await focused(1, 1)).toBe("input:date:true");
    await page.keyboard.press("Escape");
    expect(await focused(1, 1)).toBe("button:button:false");
    await page.locator(".w3-save", { hasText: "Saved" }).waitFor();
    expect(puts()).toHaveLength(1);
    expect(readList("dates")).toContain("| Rent | 2026-07-06 | a |\n| Trip | early June | b |\n");
  });

  it("adds a select column through the dialog with cleaned options; Escape closes it and focus returns", async () => {
    writeList("columns", BUDGET.replace("list: Budget", "list: Columns"));
    await open("/lists?id=columns");
    await cell(0, 0).waitFor();
    const opener = page.getByRole("button", { name: "Column", exact: true });
    await opener.click();
    await page.getByRole("dialog", { name: "New column" }).waitFor();
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);
    await opener.click();
    await page.getByPlaceholder("Column name").fill("Sta{tus}");
    await page.getByRole("radio", { name: "Select" }).click();
    await page.getByPlaceholder("e.g. Open, In progress, Done").fill("Open, In | progress, Done}");
    await page.getByRole("button", { name: "Add column" }).click();
    await page.locator(".w3-save", { hasText: "Saved" }).waitFor();
    expect(readList("columns")).toContain("  - {name: Sta tus, type: select, options: Open|In progress|Done}\n");
    expect(await cell(0, 4).locator("option").allTextContents()).toEqual(["—", "Open", "In progress", "Done"]);
  });

  it("a new list never replaces an existing file: it takes the next free name", async () => {
    writeList("groceries", "---\nlist: Old groceries\n---\nkeep me\n");
    await open();
    await card("Old groceries").waitFor();
    page.once("dialog", (dialog) => void dialog.accept("Groceries"));
    app.service.clearLog();
    await page.getByRole("button", { name: "New list" }).first().click();
    await page.locator(".ls3-title").waitFor();
    expect(puts().map((r) => r.query.path)).toEqual(["lists/groceries-2.md"]);
    expect(readList("groceries")).toBe("---\nlist: Old groceries\n---\nkeep me\n");
    expect(readList("groceries-2")).toBe(
      "---\nlist: Groceries\ncolumns:\n  - {name: Item, type: text}\n  - {name: Done, type: checkbox}\n---\n| Item | Done |\n| --- | --- |\n",
    );
    await back().click();
    expect(await card("Groceries").filter({ hasNotText: "Old" }).locator(".w3-tag").textContent()).toBe("new");
  });

  it("a route id that names no file opens an empty one-column list and writes nothing until a change", async () => {
    await open("/lists?id=not-there-yet");
    await page.locator(".w3-empty__t", { hasText: "This list is empty" }).waitFor();
    expect(await page.locator(".ls3-title").inputValue()).toBe("Not There Yet");
    await page.waitForTimeout(800);
    expect(puts()).toHaveLength(0);
    await page.getByRole("button", { name: "Add first row" }).click();
    await expect.poll(() => puts().length).toBe(1);
    expect(puts()[0]!.body).toContain("  - {name: Item, type: text}\n---\n| Item |\n| --- |\n|  |\n");
  });

  it("an id that is not a plain slug opens nothing", async () => {
    await open("/lists?id=..%2Fnotes%2Fsecret");
    await page.locator(".ls3-library").waitFor();
    await card("Vendors").waitFor();
    expect(logged(app, "GET", FILE)).toHaveLength(0);
  });

  it("a change made just before leaving is written on the way out", async () => {
    writeList("leaving", BUDGET.replace("list: Budget", "list: Leaving"));
    await open("/lists?id=leaving");
    await cell(0, 0).fill("Standing desk");
    await cell(0, 0).press("Enter");
    await back().click();
    await expect.poll(() => puts().length).toBe(1);
    expect(readList("leaving")).toContain("| Standing desk | 2 |");
  });

  it("drops the reply of a list no longer open", async () => {
    writeList("slow-one", "---\nlist: Slow one\ncolumns:\n  - {name: A, type: text}\n---\n| A |\n| --- |\n| slow |\n");
    await open();
    await card("Slow one").waitFor();
    app.service.fault({ path: FILE, method: "GET", delayMs: 1500, times: 1 });
    await card("Slow one").click();
    await back().click();
    await card("Vendors").click();
    await cell(0, 0).waitFor();
    await page.waitForTimeout(1800);
    expect(await page.locator(".ls3-title").inputValue()).toBe("Vendors");
    expect(await cell(0, 0).inputValue()).toBe("Payment provider");
  });

  it("shows the failures: the index, a list read and a write", async () => {
    app.service.fault({ path: INDEX, method: "GET", status: 500, times: 1 });
    await open();
    await page.locator(".w3-empty__t", { hasText: "Couldn't load your lists" }).waitFor();
    await page.getByRole("button", { name: "Try again" }).click();
    await card("Vendors").waitFor();

    app.service.fault({ path: FILE, method: "GET", status: 500, times: 1 });
    await card("Vendors").click();
    await page.locator(".w3-empty__t", { hasText: "Couldn't open this list" }).waitFor();
    await back().click();

    writeList("unsaved", BUDGET.replace("list: Budget", "list: Unsaved"));
    await page.goto(`${app.service.appOrigin}/#/lists?id=unsaved`);
    await cell(0, 0).waitFor();
    app.service.fault({ path: FILE, method: "PUT", status: 500, times: 1 });
    await cell(0, 0).fill("Chair");
    await cell(0, 0).press("Enter");
    await page.locator(".w3-save", { hasText: "Save failed" }).waitFor();
    expect(readList("unsaved")).toContain("| Desk |");
  });

  it("keeps a 5,000-row list to a few dozen rows in the page while scrolling to its end", async () => {
    const rows = Array.from({ length: 5000 }, (_, i) => `| Row ${i + 1} | ${i} |`);
    writeList("big", `---\nlist: Big\ncolumns:\n  - {name: Name, type: text}\n  - {name: N, type: number}\n---\n| Name | N |\n| --- | --- |\n${rows.join("\n")}\n`);
    await open("/lists?id=big");
    await cell(0, 0).waitFor();
    const domRows = () => page.locator("tbody tr.ls3-row").count();
    expect(await domRows()).toBeLessThan(200);
    expect(await page.locator(".ls3-totals td").allTextContents()).toEqual(["Total", "12,497,500"]);
    for (const fraction of [0.25, 0.5, 1]) {
      await page.locator(".ls3-gridwrap").evaluate((el, f) => {
        el.scrollTop = (el.scrollHeight - el.clientHeight) * f;
      }, fraction);
      await page.waitForTimeout(100);
      expect(await domRows()).toBeLessThan(200);
    }
    await cell(4999, 0).waitFor();
    expect(await cell(4999, 0).inputValue()).toBe("Row 5000");
  });

  it("keeps text typed into a cell that is scrolled out of the page before it lost focus", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => `| Row ${i + 1} |`);
    writeList("scrolled", `---\nlist: Scrolled\ncolumns:\n  - {name: Name, type: text}\n---\n| Name |\n| --- |\n${rows.join("\n")}\n`);
    await open("/lists?id=scrolled");
    await cell(0, 0).fill("Typed then scrolled away");
    await page.locator(".ls3-gridwrap").evaluate((el) => {
      el.scrollTop = el.scrollHeight;
    });
    await cell(1999, 0).waitFor();
    await expect.poll(() => puts().length).toBe(1);
    expect(readList("scrolled")).toContain("| Name |\n| --- |\n| Typed then scrolled away |\n| Row 2 |\n");
  });
});
