// Outside content rendered into the app's own page, in Chromium against the local service:
// hostile notes load nothing remote until clicked (counted by a beacon server on loopback),
// links never take the app away, the document canvas and the Files table keep usable widths,
// long texts from the service leave every view's controls within reach at every allowed window
// width, and a PDF's zoom label follows the click before the pages have caught up.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { requestDocument, waitForPhase } from "./documentsHarness";
import { unreachableInView } from "./layoutProbe";

vi.setConfig({ testTimeout: 180_000, hookTimeout: 240_000 });

const app = useAppEnv();

/** A web server standing in for a remote host: it counts every request it gets. */
let beacon: Server;
let beaconHits: string[] = [];
let remote = "";

beforeAll(async () => {
  beacon = createServer((req, res) => {
    beaconHits.push(req.url ?? "");
    res.writeHead(200, { "Content-Type": "text/plain" });
    res.end("beacon");
  });
  await new Promise<void>((resolve) => beacon.listen(0, "127.0.0.1", resolve));
  // A name under "localhost" reaches loopback in Chromium, yet is another host than the app's.
  remote = `http://beacon.localhost:${(beacon.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => beacon.close(() => resolve())));

function hostileNote(): string {
  return [
    "# Hostile",
    `![chart](${remote}/md-image.png)`,
    `<img src="${remote}/img.png"> <img src="data:image/png;base64,AA" srcset="${remote}/srcset.png 2x">`,
    `<picture><source srcset="${remote}/picture.png"><img src="data:image/png;base64,AA"></picture>`,
    `<video poster="${remote}/poster.png"><source src="${remote}/video.mp4"></video> <audio src="${remote}/audio.mp3"></audio>`,
    `<svg width="20" height="20"><image href="${remote}/svg-image.png" width="9" height="9"/>` +
      `<filter id="f"><feImage href="${remote}/feimage.png"/></filter>` +
      `<rect width="9" height="9" fill="url(${remote}/fill.svg#p)" mask="url(${remote}/mask.svg#m)" clip-path="url(${remote}/clip.svg#c)" filter="url(${remote}/filter.svg#f)"/>` +
      `<use href="${remote}/use.svg#u"/></svg>`,
    `<div style="background:url(${remote}/style.png)">styled</div> <table background="${remote}/table.png"><tr><td>t</td></tr></table>`,
  ].join("\n\n");
}

async function putVaultFile(page: Page, path: string, text: string): Promise<void> {
  const status = await page.evaluate(
    async ([p, body]) => (await fetch(`/api/mobile/vault/file?path=${encodeURIComponent(p)}`, { method: "PUT", credentials: "include", body })).status,
    [path, text] as const,
  );
  expect(status).toBeLessThan(300);
}

async function openApp(route: string, width = 1440): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await app.open({ route, signedIn: true, context: { viewport: { width, height: 900 } } });
  await opened.page.waitForSelector("[data-app-shell]");
  await opened.page.emulateMedia({ reducedMotion: "reduce" });
  return opened;
}

/** Lets every image, poster and style that was going to load have its go. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1500)));
}

/** The three surfaces that render vault Markdown, each opened on the same note. */
const surfaces: Array<{ name: string; root: string; show: (page: Page, path: string, text: string) => Promise<void> }> = [
  {
    name: "the note preview",
    root: ".nt3-preview",
    show: async (page, path) => {
      await page.evaluate((p) => (location.hash = `#/notes?path=${encodeURIComponent(p)}`), path);
      await page.waitForSelector(".nt3-preview h1");
    },
  },
  {
    name: "a meeting note",
    root: ".dm-note-md",
    show: async (page, path, text) => {
      app.service.fault({ path: "/api/mobile/meetings/mtg-77", method: "GET", status: 200, body: { meeting: { title: "Outside" }, note: text, note_path: path } });
      await page.evaluate(() => (location.hash = "#/meetings?id=mtg-77"));
      await page.waitForSelector(".dm-note-md h1");
    },
  },
  {
    name: "a Markdown file in the viewer",
    root: ".viewer-host.is-ready .viewer-md",
    show: async (page, path) => {
      await requestDocument(page, path);
      await waitForPhase(page, "ready");
      await page.waitForSelector(".viewer-host.is-ready .viewer-md h1");
    },
  },
];

describe("remote loads", () => {
  it.each(surfaces)("$name loads nothing remote until a link to it is clicked", async ({ root, show }) => {
    const { context, page } = await openApp("/home");
    const text = hostileNote();
    await putVaultFile(page, "notes/hostile.md", text);
    beaconHits = [];
    await show(page, "notes/hostile.md", text);
    await settle(page);
    expect(beaconHits).toEqual([]);
    // A remote picture is a link to it: the click is what loads it, outside the app's page.
    const link = page.locator(`${root} a.media-link`).first();
    expect(await link.textContent()).toBe("chart");
    const [popup] = await Promise.all([context.waitForEvent("page"), link.click()]);
    await popup.waitForLoadState();
    expect(beaconHits).toEqual(["/md-image.png"]);
    expect(page.url()).not.toContain("beacon");
  });
});

it("an HTML file in the viewer loads nothing remote", async () => {
  const { page } = await openApp("/home");
  await putVaultFile(page, "docs/beacon.html", `<html><head><link rel="stylesheet" href="${remote}/sheet.css"><style>body{background:url(${remote}/bg.png)}</style></head>` +
    `<body><h1>Page</h1><img src="${remote}/img.png"><svg><image href="${remote}/svg.png"/></svg><video poster="${remote}/poster.png"></video></body></html>`);
  beaconHits = [];
  await requestDocument(page, "docs/beacon.html");
  await waitForPhase(page, "ready");
  await page.frameLocator(".viewer-html-frame").locator("h1").waitFor();
  await settle(page);
  expect(beaconHits).toEqual([]);
});

function linkNote(): string {
  const filler = Array.from({ length: 80 }, (_, i) => `Line ${i} of filler text.`).join("\n\n");
  return [
    "# Links",
    `[web](${remote}/web-link) · [anchor](#far-section) · [relative](../docs/architecture.html) · [vault](vault://data/ids.json)`,
    filler,
    "## Far section",
    "The end.",
  ].join("\n\n");
}

describe("links", () => {
  it.each(surfaces)("in $name: web opens outside, anchors scroll, relative and vault links open the file", async ({ root, show }) => {
    const { context, page } = await openApp("/home", 1600);
    const text = linkNote();
    await putVaultFile(page, "notes/links.md", text);
    await show(page, "notes/links.md", text);
    const link = (label: string) => page.locator(`${root} a`, { hasText: new RegExp(`^${label}$`) });
    const before = page.url();

    beaconHits = [];
    const [popup] = await Promise.all([context.waitForEvent("page"), link("web").click()]);
    await popup.waitForLoadState();
    expect(beaconHits).toEqual(["/web-link"]);
    expect(page.url()).toBe(before);
    await popup.close();
    await page.bringToFront();

    const heading = page.locator(`${root} h2`, { hasText: "Far section" });
    await link("anchor").click();
    await expect.poll(() => heading.evaluate((h) => { const r = h.getBoundingClientRect(); return r.top >= 0 && r.bottom <= innerHeight; }), { timeout: 10_000 }).toBe(true);
    expect(page.url()).toBe(before);

    await link("relative").click();
    await page.waitForSelector('.viewer-tab.is-active[title="docs/architecture.html"]');
    expect(page.url()).toBe(before);

    // In the viewer the opened file took the canvas: go back to the note's own tab.
    const noteTab = page.locator('.viewer-tab[title="notes/links.md"]');
    if ((await noteTab.count()) > 0) await noteTab.click();
    await link("vault").click();
    await expect.poll(() => decodeURIComponent(page.url()), { timeout: 10_000 }).toContain("#/files?path=data/ids.json");
    await page.waitForSelector('.viewer-tab.is-active[title="data/ids.json"]');
  });
});

describe("layout beside the document canvas", () => {
  it.each([1280, 1440, 1920])("at %i px the Files table and the canvas keep usable widths, and the canvas edge drags", async (width) => {
    const { page } = await openApp("/files", width);
    await page.locator('.fl3-row[data-fpath="README.md"]').click();
    await requestDocument(page, "docs/onboarding.docx");
    await waitForPhase(page, "ready");
    const widths = () =>
      page.evaluate(() => {
        const w = (s: string) => document.querySelector(s)?.getBoundingClientRect().width ?? 0;
        return { view: w("main"), canvas: w("aside.viewer-canvas"), table: w(".fl3-listwrap"), preview: w(".fl3-preview") };
      });
    const shown = await widths();
    expect(shown.view).toBeGreaterThanOrEqual(559);
    expect(shown.canvas).toBeGreaterThanOrEqual(320);
    expect(shown.table).toBeGreaterThanOrEqual(300);
    // The preview is either shown at a usable width or not at all.
    expect(shown.preview === 0 || shown.preview >= 239).toBe(true);

    // Dragging the edge to the right narrows the canvas and selects no text.
    const edge = (await page.locator(".resizer-canvas").boundingBox())!;
    await page.mouse.move(edge.x + edge.width / 2, edge.y + edge.height / 2);
    await page.mouse.down();
    await page.mouse.move(edge.x + 60, edge.y + edge.height / 2 + 40, { steps: 5 });
    await page.mouse.up();
    const dragged = await widths();
    expect(dragged.canvas).toBeLessThan(shown.canvas - 20);
    expect(await page.evaluate(() => getSelection()?.toString() ?? "")).toBe("");
  });
});

describe("long content at every allowed window width", () => {
  // A 400-character line of words ending in a long unbroken address, and long names.
  const words = "Reconcile the quarterly harbour logistics ledger with every supplier invoice and write down each discrepancy ".repeat(3);
  const long = `${words}https://example.invalid/${"averyverylongpathsegment".repeat(8)}`.slice(0, 400);
  const noteName = `Harbour-${"logistics".repeat(12)}`;
  const listTitle = "Quarterly supplier ledger for the harbour logistics archive, with every invoice and each discrepancy, 2026";
  const fileName = `${"supplier-invoice-".repeat(6)}final.md`;
  const folder = ["docs/quarterly-harbour-logistics-archive", "suppliers-and-invoices-2026", "reconciliation-working-papers", "discrepancies-and-follow-ups"].join("/");
  const texts = [long, noteName, fileName, listTitle];

  // Each view (and Plan tab) with the text or the element that shows its long content has arrived.
  const views: Array<{ name: string; route: string; tab?: string; shows?: string; ready?: string }> = [
    { name: "Home", route: "/home", shows: long },
    { name: "Plan list", route: "/plan", tab: "List" },
    { name: "Plan board", route: "/plan", tab: "Board" },
    { name: "Planner", route: "/plan", tab: "Planner", shows: long },
    { name: "Timeline", route: "/plan", tab: "Timeline", shows: long },
    { name: "Risks", route: "/plan", tab: "Risks" },
    { name: "Notes", route: `/notes?path=${encodeURIComponent(`notes/${noteName}.md`)}`, shows: noteName },
    { name: "Lists", route: "/lists", shows: listTitle },
    { name: "a list", route: "/lists?id=long", ready: ".ls3-cell" },
    { name: "Files", route: `/files?path=${encodeURIComponent(`${folder}/${fileName}`)}`, shows: fileName },
    { name: "Meetings", route: "/meetings", shows: long },
    { name: "Memory", route: "/sessions", shows: long },
    { name: "Projects", route: "/projects" },
    { name: "Reports", route: "/reports" },
    { name: "Ask", route: "/ask" },
  ];

  async function send(page: Page, method: string, path: string, body?: string): Promise<void> {
    const status = await page.evaluate(
      async ([m, p, b]) => {
        const headers: Record<string, string> = b?.startsWith("{") ? { "Content-Type": "application/json" } : {};
        return (await fetch(p, { method: m, credentials: "include", headers, ...(b === null ? {} : { body: b }) })).status;
      },
      [method, path, body ?? null] as const,
    );
    expect(status, `${method} ${path}`).toBeLessThan(300);
  }
  const vaultFile = (path: string) => `/api/mobile/vault/file?path=${encodeURIComponent(path)}`;

  it("keeps every control within its view and every long text whole or on its title, at 900, 1100 and 1440 px", { timeout: 300_000 }, async () => {
    const { page } = await openApp("/home");
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    });
    const written = [`planner/${today}.md`, "notes/plan/long-line.md", `notes/${noteName}.md`, `${folder}/${fileName}`, "lists/long.md"];
    await send(page, "PUT", `/api/mobile/planner/${today}`, `# Plan — ${today}\n\n- [ ] ${long}\n- [ ] A short one\n`);
    await send(page, "PUT", vaultFile("notes/plan/long-line.md"), `# Long line\n\n- [ ] ${long}\n`);
    await send(page, "PUT", vaultFile(`notes/${noteName}.md`), `# ${long}\n\n${long}\n`);
    await send(page, "PUT", vaultFile(`${folder}/${fileName}`), "# Invoice\n");
    const listHead = `---\nlist: ${listTitle}\ncolumns:\n  - { name: Item, type: text }\n  - { name: Done, type: checkbox }\n---\n`;
    await send(page, "PUT", vaultFile("lists/long.md"), `${listHead}| Item | Done |\n| --- | --- |\n| ${long} | |\n`);
    await send(page, "POST", "/api/mobile/meetings", JSON.stringify({ title: long, attendees: [`Someone with a long name ${"x".repeat(90)}`] }));
    // The sample sessions are fixed; the first one's summary becomes the long line.
    await page.route(/\/api\/mobile\/sessions(\?|$)/, async (route) => {
      // Asked of the service over loopback: the test process does not resolve the app's host name.
      const url = new URL(route.request().url());
      const reply = await app.service.request(url.pathname + url.search, { host: "app", headers: route.request().headers() });
      const body = reply.json<{ sessions: Array<Record<string, unknown>> }>();
      if (body.sessions[0]) body.sessions[0]["summary"] = long;
      await route.fulfill({ status: reply.status, json: body });
    });
    try {
      await page.reload();
      await page.waitForSelector("[data-app-shell]");
      for (const width of [900, 1100, 1440]) {
        await page.setViewportSize({ width, height: 800 });
        for (const view of views) {
          const where = `${view.name} at ${width} px`;
          await page.evaluate((r) => (location.hash = r), view.route);
          await page.waitForSelector(`main[data-view-key] > *`);
          // Only the view itself is measured: a document it opened is put away.
          const close = page.locator('button[title="Close canvas"]');
          if (await close.count()) await close.click();
          if (view.tab) await page.getByRole("tab", { name: view.tab, exact: true }).click();
          if (view.shows) await page.getByText(view.shows.slice(0, 40)).first().waitFor();
          if (view.ready) await page.waitForSelector(view.ready);
          await expect.poll(() => page.evaluate(unreachableInView, texts), { message: where }).toEqual([]);
        }
      }
    } finally {
      for (const path of written) await send(page, "DELETE", vaultFile(path)).catch(() => undefined);
    }
  });
});

describe("PDF zoom", () => {
  it("shows the new zoom at once, keeps the text layers, redraws the page being read and stays on it", async () => {
    const { page } = await openApp("/home", 1600);
    await requestDocument(page, "docs/field-handbook.pdf");
    await waitForPhase(page, "ready");
    const doc = ".viewer-host.is-ready";
    await page.waitForFunction((d) => document.querySelectorAll(`${d} .viewer-pdf-page .textLayer`).length === 8, doc);
    // Bring page 6 to the top, then zoom in.
    await page.locator(doc).evaluate((host) => {
      const target = host.querySelector('[data-page="6"]')!;
      host.scrollTop += target.getBoundingClientRect().top - host.getBoundingClientRect().top + 5;
    });
    const order = await page.evaluate((d) => {
      const events: string[] = [];
      const label = document.querySelector(".viewer-zoom")!;
      new MutationObserver(() => events.push(`label ${label.textContent}`)).observe(label, { childList: true, characterData: true, subtree: true });
      const view = document.querySelector(`${d} .viewer-pdf`)!;
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n instanceof Element && n.classList.contains("textLayer")) events.push("text layer");
      }).observe(view, { childList: true, subtree: true });
      (document.querySelector("button[title='Zoom in']") as HTMLElement).click();
      const redrawn = () => {
        const box = view.querySelector('[data-page="6"][data-drawn]') as HTMLElement | null;
        return box?.querySelector("canvas")?.style.width === `${Math.floor(612 * 1.1)}px`;
      };
      return new Promise<string[]>((resolve) => {
        const wait = () => (redrawn() ? resolve(events) : setTimeout(wait, 50));
        wait();
      });
    }, doc);
    expect(order[0]).toBe("label 110%");
    expect(order.filter((e) => e.startsWith("label"))).toEqual(["label 110%"]);
    // The text layers stay (they follow the zoom through their scale factor): none is built again.
    expect(order.filter((e) => e === "text layer")).toEqual([]);
    expect(await page.locator(`${doc} .viewer-pdf-page .textLayer`).count()).toBe(8);
    expect(await page.locator(`${doc} [data-page="6"] .textLayer`).evaluate((el) => (el as HTMLElement).style.getPropertyValue("--scale-factor"))).toBe("1.1");
    const top = await page.locator(doc).evaluate((host) => {
      const edge = host.getBoundingClientRect().top;
      const pages = [...host.querySelectorAll("[data-page]")];
      return pages.find((p) => p.getBoundingClientRect().bottom > edge + 1)?.getAttribute("data-page");
    });
    expect(top).toBe("6");
  });
});
