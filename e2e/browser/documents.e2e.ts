// The document viewer against the local service with the sample vault's real documents.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { askQuestion, openAsk } from "./askHarness";
import { craftedWorkbook, CRAFTED_SHEET_NAMES } from "../../web/documents/renderers/craftedWorkbook.fixture";
import { activeDoc, openViewerShell, requestDocument, viewerScreenshot, waitForPhase } from "./documentsHarness";
import { unreachableInView } from "./layoutProbe";

vi.setConfig({ testTimeout: 180_000, hookTimeout: 240_000 });

const app = useAppEnv();

async function shell(): Promise<Page> {
  return (await openViewerShell(app)).page;
}

const doc = (page: Page, selector: string) => page.locator(`${activeDoc} ${selector}`);

describe("from an Ask answer", () => {
  it("opens the first cited document beside the answer, at its page", async () => {
    const { page } = await openAsk(app);
    await askQuestion(page, "What does the quarterly review say about revenue growth?");
    await page.waitForSelector(".ask-foot", { state: "attached", timeout: 60_000 });
    const cited = app.service.requests("/api/mobile/vault/file").map((r) => r.query["path"]);
    await waitForPhase(page, "ready");
    const tab = await page.locator(".viewer-tab.is-active").getAttribute("title");
    expect(tab).toBe("docs/quarterly-review.pdf");
    expect(cited).toContain("docs/quarterly-review.pdf");
    expect(await page.locator("aside.viewer-canvas .viewer-canvas-title").textContent()).toBe("Document");
    await viewerScreenshot(page, "ask-citation");
  });
});

describe("PDF", () => {
  it("opens a PDF with its two-level outline, goes to pages, zooms and finds text", async () => {
    const page = await shell();
    await requestDocument(page, "docs/field-handbook.pdf");
    await waitForPhase(page, "ready");
    expect(await page.locator(".viewer-page-count").textContent()).toBe("/ 8");
    expect(await doc(page, ".viewer-pdf-page").count()).toBe(8);
    // The library parses in its worker: its fallback on the page would leave this global.
    expect(await page.evaluate(() => "pdfjsWorker" in window)).toBe(false);
    // Page 1 is drawn first; its drawing finishes (the canvas alone may still be blank).
    await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="1"][data-drawn] canvas.viewer-pdf-canvas`);
    // The outline follows the first page.
    await page.waitForSelector(".viewer-outline-row");
    const outline = await page.locator(".viewer-outline-row .viewer-outline-title").allTextContents();
    expect(outline.slice(0, 4)).toEqual(["Getting started", "Your first week", "Accounts and access", "Working in the vault"]);
    expect(await page.locator(".viewer-outline-row").nth(1).getAttribute("style")).toContain("padding-left: 20px");
    await viewerScreenshot(page, "pdf");

    // Find: hits on later pages come after earlier ones; the first is active.
    await page.fill(".viewer-search-input", "harbor");
    await page.waitForSelector(".viewer-hit-row");
    await page.waitForSelector('.viewer-search[aria-busy="false"]');
    const pages = await page.locator(".viewer-hit-row .viewer-hit-page").allTextContents();
    expect(pages.length).toBeGreaterThanOrEqual(2);
    expect(pages).toEqual([...pages].sort((a, b) => Number(a.slice(1)) - Number(b.slice(1))));
    expect(await doc(page, "mark.viewer-hit.is-active").count()).toBe(1);
    expect(await page.locator(".viewer-search-count").textContent()).toBe(`1/${pages.length}`);
    await page.click("button[title='Previous match']");
    expect(await page.locator(".viewer-search-count").textContent()).toBe(`${pages.length}/${pages.length}`);
    // The background text layers, held back while the find ran, are all built afterwards.
    await page.waitForFunction((sel) => document.querySelectorAll(`${sel} .textLayer`).length === 8, activeDoc, { timeout: 60_000 });

    // Zoom re-draws the pages and runs the search again.
    await page.click("button[title='Zoom in']");
    await page.waitForFunction(() => document.querySelector(".viewer-zoom")?.textContent === "110%");
    await page.waitForSelector(`${activeDoc} mark.viewer-hit.is-active`);
    expect(await doc(page, ".viewer-pdf-page").count()).toBe(8);
    expect(await page.locator(".viewer-search-count").textContent()).toBe(`${pages.length}/${pages.length}`);
    const width = await doc(page, ".viewer-pdf-page").first().evaluate((el) => (el as HTMLElement).style.width);
    expect(width).toBe(`${Math.floor(612 * 1.1)}px`);

    // Two quick zooms: each page once, the pages in view drawn again at the last zoom only,
    // their text layers scaled to it, and the search marks still there.
    await page.click("button[title='Zoom in']");
    await page.click("button[title='Zoom in']");
    await page.waitForFunction(() => document.querySelector(".viewer-zoom")?.textContent === "130%");
    const last = `${Math.floor(612 * 1.3)}px`;
    await page.waitForFunction(
      ([sel, w]) => {
        const drawn = [...document.querySelectorAll(`${sel} .viewer-pdf-page[data-drawn]`)];
        return drawn.length > 0 && drawn.every((box) => box.querySelectorAll("canvas").length === 1 && (box.querySelector("canvas") as HTMLElement).style.width === w);
      },
      [activeDoc, last] as const,
    );
    expect(await doc(page, ".viewer-pdf-page").count()).toBe(8);
    expect(await doc(page, ".viewer-pdf-page").first().evaluate((el) => (el as HTMLElement).style.width)).toBe(last);
    const drawnScales = await doc(page, ".viewer-pdf-page[data-drawn] .textLayer").evaluateAll((layers) => layers.map((el) => (el as HTMLElement).style.getPropertyValue("--scale-factor")));
    expect(drawnScales.length).toBeGreaterThan(0);
    expect(new Set(drawnScales)).toEqual(new Set(["1.3"]));
    await page.waitForSelector(`${activeDoc} mark.viewer-hit.is-active`);

    // The page field goes to a page; 999 stops at the last one.
    await page.fill(".viewer-page-input", "999");
    await page.press(".viewer-page-input", "Enter");
    await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="8"][data-drawn] canvas`);
  });

  it("ends each PDF's worker with its document: closed, corrupt, missing or overtaken", async () => {
    const page = await shell();
    const pdfWorkers = () => page.workers().filter((w) => w.url().includes("pdf.worker")).length;
    const noPdfWorker = async () => {
      for (let i = 0; i < 200 && pdfWorkers() > 0; i++) await page.waitForTimeout(100);
      expect(pdfWorkers()).toBe(0);
    };
    await page.evaluate(async () => {
      await fetch("/api/mobile/vault/file?path=docs%2Fbroken.pdf", { method: "PUT", credentials: "include", body: "%PDF-1.4\nnot really" });
    });
    await requestDocument(page, "docs/field-handbook.pdf");
    await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="1"][data-drawn]`);
    expect(pdfWorkers()).toBe(1);
    await page.click(".viewer-tab-close");
    await noPdfWorker();

    await requestDocument(page, "docs/broken.pdf");
    await waitForPhase(page, "error");
    await page.click(".viewer-tab-close");
    await noPdfWorker();

    await requestDocument(page, "docs/nope.pdf");
    await waitForPhase(page, "error");
    await noPdfWorker();
    await page.click(".viewer-tab-close");

    // A slow read overtaken by a retry of the same tab: one worker, the newest load's.
    app.service.fault({ method: "GET", path: "/api/mobile/vault/file", delayMs: 1500, times: 1 });
    await requestDocument(page, "docs/field-handbook.pdf");
    await page.click(".viewer-tab-close");
    await requestDocument(page, "docs/field-handbook.pdf");
    await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="1"][data-drawn]`);
    await page.waitForTimeout(2000);
    expect(pdfWorkers()).toBe(1);
  });

  it("shows a corrupt PDF as an error with Retry", async () => {
    const page = await shell();
    await page.evaluate(async () => {
      await fetch("/api/mobile/vault/file?path=docs%2Fbroken.pdf", { method: "PUT", credentials: "include", body: "%PDF-1.4\nnot really" });
    });
    await requestDocument(page, "docs/broken.pdf");
    await waitForPhase(page, "error");
    expect(await page.locator(".viewer-state-error h3").textContent()).toBe("Couldn’t open this document");
    expect(await page.locator(".viewer-tab-dot").getAttribute("data-phase")).toBe("error");
    expect(await page.locator(".viewer-state-error .btn-ghost").textContent()).toBe("Retry");
  });
});

describe("DOM renderers", () => {
  const cases: Array<{ path: string; fixture?: string; check: (page: Page) => Promise<void> }> = [
    {
      path: "docs/onboarding.docx",
      check: async (page) => {
        expect(await doc(page, ".viewer-docx").textContent()).toContain("Your first day");
        // An A4 page is wider than the canvas: its left edge is in view and the rest scrolls.
        const edges = await page.locator(".viewer-host.is-ready").evaluate((host) => {
          const section = host.querySelector("section.docx")!;
          return { host: host.getBoundingClientRect().left, page: section.getBoundingClientRect().left, width: section.getBoundingClientRect().width, visible: host.clientWidth, scrollable: host.scrollWidth };
        });
        expect(edges.width).toBeGreaterThan(edges.visible);
        expect(edges.page).toBeGreaterThanOrEqual(edges.host);
        expect(edges.scrollable).toBeGreaterThanOrEqual(edges.width);
      },
    },
    {
      path: "data/forecast.xlsx",
      check: async (page) => {
        expect(await doc(page, ".viewer-sheet-section h2").allTextContents()).toEqual(["Forecast", "Assumptions"]);
        const values = await doc(page, ".viewer-sheet-section").nth(1).locator("tbody td").allTextContents();
        // Raw values: the percentage as a number and the date as its day serial number.
        expect(values).toEqual(["Team price per seat", "12", "Monthly churn", "0.018", "Price review", "46449"]);
        expect(await page.locator(".viewer-outline-title").allTextContents()).toEqual(["Forecast", "Assumptions"]);
      },
    },
    {
      path: "data/team-roster.tsv",
      check: async (page) => {
        expect(await doc(page, "thead th").allTextContents()).toEqual(["", "name", "team", "role", "started"]);
        expect(await doc(page, "tbody .viewer-grid-rownum").first().textContent()).toBe("2");
      },
    },
    {
      path: "notes/research/Harbor diagram notes.md",
      check: async (page) => {
        expect(await doc(page, ".viewer-md h1").textContent()).toBe("Harbor diagram notes");
        expect(await doc(page, ".viewer-md").textContent()).toContain("<span>Raw HTML is shown as text");
        expect(await doc(page, ".viewer-md a[href='https://example.com/harbor/status']").count()).toBe(1);
        await page.click("button[title='Toggle raw source']");
        expect(await doc(page, "pre.viewer-raw").isVisible()).toBe(true);
        expect(await doc(page, ".viewer-md").isVisible()).toBe(false);
      },
    },
    {
      // Long links wrap inside the column; only a wide table and a long code line scroll, each on its own.
      path: "notes/long-links.md",
      fixture: [
        "# Long links",
        `See [the trace](https://example.com/trace/${"t".repeat(3000)}) for details.`,
        `Bare: https://example.com/bare/${"b".repeat(600)}`,
        ["```", `const line = "${"c".repeat(400)}";`, "```"].join("\n"),
        ["| name | value |", "| --- | --- |", `| wide | ${"w".repeat(400)} |`].join("\n"),
      ].join("\n\n"),
      check: async (page) => {
        const sizes = await page.locator(".viewer-host.is-ready").evaluate((host) => {
          const box = (el: Element | null) => ({ scroll: el!.scrollWidth, client: el!.clientWidth });
          return { host: box(host), doc: box(host.querySelector(".viewer-md")), pre: box(host.querySelector(".viewer-md pre")), table: box(host.querySelector(".viewer-md table")) };
        });
        expect(sizes.host.scroll).toBeLessThanOrEqual(sizes.host.client);
        expect(sizes.doc.scroll).toBeLessThanOrEqual(sizes.doc.client);
        expect(sizes.pre.scroll).toBeGreaterThan(sizes.pre.client);
        expect(sizes.table.scroll).toBeGreaterThan(sizes.table.client);
        expect(await doc(page, ".viewer-md a[href^='https://example.com/bare/']").count()).toBe(1);
      },
    },
    {
      path: "code/export_jobs.py",
      check: async (page) => {
        expect(await doc(page, ".viewer-code .hljs-keyword").count()).toBeGreaterThan(0);
      },
    },
    {
      path: "data/settings-broken.json",
      check: async (page) => {
        expect(await doc(page, ".viewer-code code").textContent()).toContain('"retries": 3,,');
      },
    },
    {
      path: "data/ids.json",
      check: async (page) => {
        const text = await doc(page, ".viewer-code code").textContent();
        expect(text).toContain("9007199254740993123");
        expect(text).toContain('"eu-west"');
      },
    },
    {
      path: "images/harbor-diagram.png",
      check: async (page) => {
        const img = doc(page, ".viewer-image img");
        expect(await img.getAttribute("src")).toMatch(/^blob:/);
        await page.waitForFunction((sel) => (document.querySelector(sel) as HTMLImageElement | null)?.naturalWidth === 340, `${activeDoc} .viewer-image img`);
      },
    },
  ];
  it.each(cases)("shows $path", async ({ path, fixture, check }) => {
    const page = await shell();
    if (fixture !== undefined) {
      await page.evaluate(async ([p, body]) => {
        await fetch(`/api/mobile/vault/file?path=${encodeURIComponent(p)}`, { method: "PUT", credentials: "include", body });
      }, [path, fixture] as const);
    }
    await requestDocument(page, path);
    await waitForPhase(page, "ready");
    await check(page);
    await viewerScreenshot(page, path.replace(/[^a-z0-9]+/gi, "-"));
  });

  it("shows hostile HTML sandboxed: no script runs and links stay in place", async () => {
    const page = await shell();
    await requestDocument(page, "docs/hostile.html");
    await waitForPhase(page, "ready");
    const frame = page.frameLocator(`${activeDoc} iframe.viewer-html-frame`);
    expect(await frame.locator("h1").textContent()).toBe("Vendor invoice");
    expect(await page.locator(`${activeDoc} iframe`).getAttribute("sandbox")).toBe("allow-same-origin");
    expect(await frame.locator("script, iframe, base").count()).toBe(0);
    // The only meta element left is the frame's own content policy: the file's are gone.
    const metas = await frame.locator("meta[http-equiv]").evaluateAll((ms) => ms.map((m) => m.getAttribute("content")));
    expect(metas).toEqual([expect.stringMatching(/^default-src 'none'/)]);
    // A form may stay as part of the document, but the frame may not submit it.
    expect(await page.locator(`${activeDoc} iframe`).getAttribute("sandbox")).not.toContain("allow-forms");
    expect(await frame.locator("a").first().getAttribute("href")).toBeNull();
    expect(await page.evaluate(() => (window as unknown as { __quelvoHostileRan?: boolean }).__quelvoHostileRan)).toBeUndefined();
    // Find works inside the frame's document.
    await page.fill(".viewer-search-input", "storage");
    expect(await page.locator(".viewer-search-count").textContent()).toBe("1/1");
  });
});

describe("tabs and states", () => {
  it("keeps one tab per file, hides inactive tabs without detaching them, and closes to the last tab", async () => {
    const page = await shell();
    await requestDocument(page, "docs/architecture.html");
    await waitForPhase(page, "ready");
    const frameId = await page.locator(`${activeDoc} iframe`).evaluate((f) => ((f as HTMLIFrameElement & { __mark?: number }).__mark = 7));
    expect(frameId).toBe(7);
    await requestDocument(page, "/notes/Welcome.md");
    await waitForPhase(page, "ready");
    await requestDocument(page, "data/budget-2026.csv");
    await waitForPhase(page, "ready");
    await requestDocument(page, "notes/Welcome.md");
    expect(await page.locator(".viewer-tab").count()).toBe(3);
    expect(await page.locator(".viewer-tab.is-active").getAttribute("title")).toBe("notes/Welcome.md");
    // Each close button lies outside the tab list, yet is drawn at its own tab's right end, clear of the title.
    const closePlaces = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".viewer-tab")].map((tab) => {
        const t = tab.getBoundingClientRect();
        const c = document.querySelector(`.viewer-tab-close[data-tab-id="${tab.dataset.tabId}"]`)!.getBoundingClientRect();
        const title = tab.querySelector(".viewer-tab-title")!.getBoundingClientRect();
        const inside = c.left >= title.right && c.right <= t.right && c.top >= t.top && c.bottom <= t.bottom;
        return `${tab.title}: ${inside ? "inside" : "elsewhere"}`;
      }),
    );
    expect(closePlaces).toEqual(["docs/architecture.html: inside", "notes/Welcome.md: inside", "data/budget-2026.csv: inside"]);
    expect(await page.locator("[role=tablist] button").count()).toBe(0);
    // The HTML tab's frame is the same element, still in the page.
    expect(await page.locator("iframe.viewer-html-frame").evaluate((f) => (f as HTMLIFrameElement & { __mark?: number }).__mark)).toBe(7);
    await page.getByRole("button", { name: "Close Welcome.md", exact: true }).click();
    expect(await page.locator(".viewer-tab.is-active").getAttribute("title")).toBe("data/budget-2026.csv");
    await page.locator(".viewer-tab-close").first().click();
    await page.locator(".viewer-tab-close").first().click();
    expect(await page.locator(".viewer-empty h2").textContent()).toBe("Document Viewer");
  });

  it("shows the document a window's address names in the viewer alone, tables named and wide ones focusable", async () => {
    const page = await shell();
    await page.goto(`${app.service.appOrigin}/?viewer=${encodeURIComponent("docs/field-handbook.pdf")}`);
    await waitForPhase(page, "ready");
    expect(await page.locator("[data-app-shell]").count()).toBe(0);
    expect(await page.locator(".viewer-window .viewer-tab").getAttribute("title")).toBe("docs/field-handbook.pdf");
    expect(await page.title()).toBe("field-handbook.pdf");
    await page.locator(".viewer-window .viewer-pdf-page canvas").first().waitFor();

    await page.goto(`${app.service.appOrigin}/?viewer=${encodeURIComponent("data/budget-2026.csv")}`);
    await waitForPhase(page, "ready");
    expect(await page.getByRole("table", { name: "budget-2026.csv", exact: true }).count()).toBe(1);

    // A table and a code block wider than they show take the focus, so keys scroll them; a narrow table does not.
    const wide = "x".repeat(400);
    writeFileSync(join(app.service.vaultDir, "notes", "wide.md"), `| a | b |\n|---|---|\n| ${wide} | 1 |\n\n| s |\n|---|\n| 1 |\n\n\`\`\`\n${wide}\n\`\`\`\n`);
    await page.goto(`${app.service.appOrigin}/?viewer=${encodeURIComponent("notes/wide.md")}`);
    await waitForPhase(page, "ready");
    const stops = () => page.locator(`${activeDoc} table, ${activeDoc} pre`).evaluateAll((els) => els.map((el) => (el as HTMLElement).tabIndex));
    // The raw view's block is hidden, so it is no Tab stop either.
    await expect.poll(stops).toEqual([0, -1, 0, -1]);
  });

  it.each([
    ["a missing file", "docs/nope.pdf", "error", "api 404"],
    ["an empty file", "data/empty.txt", "empty", "There’s nothing to display for empty.txt."],
    ["a folder", "notes/research", "folder", "This is a folder"],
  ] as const)("shows %s clearly", async (_label, path, phase, text) => {
    const page = await shell();
    await requestDocument(page, path);
    await waitForPhase(page, phase);
    expect(await page.locator(".viewer-state").textContent()).toContain(text);
  });

  it("builds only the rows in view of a long CSV, down to its last row", async () => {
    const page = await shell();
    await page.evaluate(async () => {
      const lines = ["id,name", ...Array.from({ length: 20_000 }, (_, i) => `${i},row ${i}`)];
      await fetch("/api/mobile/vault/file?path=data%2Flong.csv", { method: "PUT", credentials: "include", body: lines.join("\n") });
    });
    await requestDocument(page, "data/long.csv");
    await waitForPhase(page, "ready");
    const built = () => page.locator(`${activeDoc} tbody tr:not(.viewer-grid-spacer)`).count();
    expect(await built()).toBeLessThan(200);
    await page.locator(`${activeDoc} .viewer-grid-viewport`).evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForSelector(`${activeDoc} .viewer-grid-rownum:text-is("20001")`);
    expect(await built()).toBeLessThan(200);
    // Find covers rows that are not built.
    await page.fill(".viewer-search-input", "row 10000");
    await page.waitForSelector(`${activeDoc} mark.viewer-hit.is-active`);
    expect(await page.locator(".viewer-search-count").textContent()).toBe("1/1");
  });

  it("reads a crafted workbook in its worker and shows its sheets as data", async () => {
    const page = await shell();
    await page.evaluate(async (bytes) => {
      await fetch("/api/mobile/vault/file?path=data%2Fcrafted.xlsx", { method: "PUT", credentials: "include", body: new Uint8Array(bytes) });
    }, [...craftedWorkbook()]);
    await requestDocument(page, "data/crafted.xlsx");
    await waitForPhase(page, "ready");
    expect(await doc(page, ".viewer-sheet-section h2").allTextContents()).toEqual(CRAFTED_SHEET_NAMES);
    expect(await doc(page, ".viewer-sheet-section").first().locator("tbody td").allTextContents()).toEqual(["1", "true"]);
    expect(await page.evaluate(() => ({} as Record<string, unknown>)["polluted"])).toBeUndefined();
  });

  it("shows a truncated workbook as an error", async () => {
    const page = await shell();
    await page.evaluate(async () => {
      const res = await fetch("/api/mobile/vault/file?path=data%2Fforecast.xlsx", { credentials: "include" });
      const bytes = new Uint8Array(await res.arrayBuffer());
      await fetch("/api/mobile/vault/file?path=data%2Ftruncated.xlsx", { method: "PUT", credentials: "include", body: bytes.slice(0, 900) });
    });
    await requestDocument(page, "data/truncated.xlsx");
    await waitForPhase(page, "error");
  });

  it("drops a superseded load: a slow first file does not replace the second", async () => {
    const page = await shell();
    app.service.fault({ method: "GET", path: "/api/mobile/vault/file", delayMs: 1500, times: 1 });
    await requestDocument(page, "notes/Welcome.md");
    await requestDocument(page, "data/budget-2026.csv");
    await waitForPhase(page, "ready");
    expect(await page.locator(".viewer-tab.is-active").getAttribute("title")).toBe("data/budget-2026.csv");
    await page.locator(".viewer-tab").first().click();
    await waitForPhase(page, "ready");
    expect(await doc(page, ".viewer-md").textContent()).toContain("Welcome");
  });

  it("applies a request's page and search once the document is ready, leaving the search field empty", async () => {
    const page = await shell();
    await requestDocument(page, "docs/field-handbook.pdf", { page: 7, search: "twelve research" });
    await waitForPhase(page, "ready");
    await page.waitForSelector(`${activeDoc} mark.viewer-hit.is-active`);
    expect(await page.inputValue(".viewer-search-input")).toBe("");
    const activePage = await page.locator(`${activeDoc} mark.viewer-hit.is-active`).evaluate((m) => m.closest("[data-page]")?.getAttribute("data-page"));
    expect(activePage).toBe("8");
  });

  it("goes to a section asked for as the document opens, once its outline is read", async () => {
    const page = await shell();
    await requestDocument(page, "docs/field-handbook.pdf", { section: "Harbor" });
    await waitForPhase(page, "ready");
    const row = page.locator(".viewer-outline-row", { has: page.locator(".viewer-outline-title", { hasText: /^Harbor$/ }) });
    const target = Number(await row.locator(".viewer-outline-page").textContent());
    expect(target).toBeGreaterThan(1);
    // The section's page comes to the top of the view.
    await page.waitForFunction(
      ([sel, n]) => {
        const host = document.querySelector(".viewer-host")!.getBoundingClientRect();
        const box = document.querySelector(`${sel} .viewer-pdf-page[data-page="${n}"]`)?.getBoundingClientRect();
        return !!box && Math.abs(box.top - host.top) < 40;
      },
      [activeDoc, target] as const,
      { timeout: 30_000 },
    );
  });
});

describe("beside the view", () => {
  // The part of each view a person works in, which the canvas must leave usable.
  const views = [
    ["/notes", ".nt3-editorpane"],
    ["/lists?id=vendors", ".ls3-gridwrap"],
    ["/plan", "main[data-view-key='plan']"],
    ["/files", ".fl3-main"],
    ["/ask", ".ask-center"],
    ["/sessions", ".mm3-detailpane"],
  ] as const;

  it("gives way to the view at every window width, keeping the width the person set", { timeout: 240_000 }, async () => {
    for (const windowWidth of [1100, 1360, 1920]) {
      const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport: { width: windowWidth, height: 900 } } });
      await page.waitForSelector("[data-app-shell]");
      await requestDocument(page, "notes/Welcome.md");
      await waitForPhase(page, "ready");
      for (const [route, selector] of views) {
        await page.evaluate((r) => (location.hash = r), route);
        await page.waitForSelector(selector);
        // The canvas's width eases to its new place.
        await page.waitForFunction(() => document.querySelector("aside.viewer-canvas")!.getAnimations().length === 0);
        const box = await page.evaluate((sel) => {
          const rect = (q: string) => document.querySelector(q)!.getBoundingClientRect();
          const canvas = document.querySelector("aside.viewer-canvas")!;
          return {
            area: rect(sel).width,
            viewRight: rect("main[data-view-key]").right,
            canvasLeft: canvas.getBoundingClientRect().left,
            canvasWidth: canvas.getBoundingClientRect().width,
            overlay: canvas.classList.contains("is-overlay"),
            document: rect(".viewer-host").width,
            outlineRow: rect(".viewer-outline-row").width,
          };
        }, selector);
        const where = `${route} at ${windowWidth} px`;
        expect(box.area, where).toBeGreaterThanOrEqual(300);
        // Beside the view the canvas takes no part of it, and every control of the view stays
        // within it; with no room it lies over the view instead.
        if (!box.overlay) {
          expect(box.viewRight, where).toBeLessThanOrEqual(box.canvasLeft + 1);
          expect(await page.evaluate(unreachableInView, []), where).toEqual([]);
        }
        expect(box.canvasWidth, where).toBeGreaterThanOrEqual(300);
        // A narrow canvas keeps its width for the document: the outline gives way, yet stays there.
        expect(box.document, where).toBeGreaterThanOrEqual(Math.min(box.canvasWidth - 40, 360));
        expect(box.outlineRow, where).toBeGreaterThan(100);
        if (route === "/plan") {
          // The planner puts its task pool above the day when the two do not fit side by side.
          await page.getByRole("tab", { name: "Planner" }).click();
          const day = await page.locator(".pl3-day").evaluate((el) => {
            const rect = el.getBoundingClientRect();
            return { width: rect.width, overrun: rect.right - el.closest("main")!.getBoundingClientRect().right };
          });
          expect(day.width, `the planner's day ${where}`).toBeGreaterThanOrEqual(300);
          expect(day.overrun, `the planner's day ${where}`).toBeLessThanOrEqual(0);
        }
      }
      expect(await page.locator(".resizer-canvas").getAttribute("aria-valuenow")).toBe("560");
    }
  });
});

describe("office conversion", () => {
  it("converts a presentation with LibreOffice and shows it as PDF", { timeout: 330_000 }, async () => {
    const page = await shell();
    await requestDocument(page, "docs/atlas-pitch.pptx");
    await page.waitForSelector(".viewer-tab-dot[data-phase='converting']", { timeout: 30_000 });
    // LibreOffice starts cold for this document; on a busy machine that takes a while.
    await page.waitForSelector(".viewer-host.is-ready, .viewer-state-error", { timeout: 290_000 });
    await viewerScreenshot(page, "pptx-converted");
    expect(await page.locator(".viewer-state-error").count()).toBe(0);
    expect(await page.locator(".viewer-page-count").textContent()).toBe("/ 3");
    const convert = app.service.requests("/api/desktop/convert")[0]!;
    expect(convert.method).toBe("POST");
    expect(convert.headers["authorization"]).toBeUndefined();
    await page.fill(".viewer-search-input", "pricing tiers");
    await page.waitForSelector(".viewer-hit-row");
    await viewerScreenshot(page, "pptx");
  });
});
