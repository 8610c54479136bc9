// The live capture screen in Chromium against the local service, with the fake recogniser and
// fake media devices (a generated tone): the road to the post screen, a refused microphone,
// a failed enhancement, leaving while the permission prompt is open, resuming a live meeting,
// a page without a recogniser, and transcript lines spoken while offline.
import { describe, expect, it, vi } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { installFakes, useAppEnv } from "./harness";
import { workspaceScreenshot } from "./workspaceHarness";

vi.setConfig({ testTimeout: 90_000 });

const app = useAppEnv();
let page: Page;
let context: BrowserContext;

const MEETINGS = "/api/mobile/meetings";

async function open(init?: (p: Page) => Promise<void>): Promise<void> {
  ({ page, context } = await app.open({
    route: "/meetings",
    signedIn: true,
    context: { viewport: { width: 1360, height: 860 } },
    beforeLoad: async (p) => {
      await installFakes(p, ["speechRecognition", "mediaDevices"]);
      await init?.(p);
    },
  }));
  await page.waitForSelector(".dm-starter");
}

async function startCapture(title: string, source: "Both sides" | "Mic only" = "Both sides"): Promise<void> {
  await page.fill(".dm-title-input", title);
  await page.click(`.dm-seg button:has-text("${source}")`);
  await page.click('.dm-starter button:has-text("Start capture")');
}

/** Meeting writes the service saw, oldest first, as "METHOD path-after-/meetings". */
function writes(): string[] {
  return app.service
    .requests(MEETINGS)
    .filter((r) => r.method !== "GET" && r.method !== "OPTIONS")
    .map((r) => `${r.method} ${r.path.slice(MEETINGS.length).replace(/^\/[^/]+/, "/:id") || "/"}`);
}

const say = async (text: string) => {
  await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active(), undefined, { timeout: 10_000 });
  await page.evaluate((t) => window.__quelvoFakes!.speech!.say(t), text);
};
const liveTracks = () => page.evaluate(() => window.__quelvoFakes!.media!.liveTracks());
const status = () => page.locator(".dm-status-label").textContent();

describe("live capture", () => {
  it("captures both sides to the post screen with the requests in order and every track released", async () => {
    await open();
    await startCapture("Pricing sync");
    await page.waitForSelector(".dm-live");
    await expect.poll(status).toBe("Listening…");
    expect(await page.locator(".dm-src-tag").allTextContents()).toEqual([" Me", " Them (system)"]);
    expect(await liveTracks()).toBe(2);
    await expect.poll(() => page.locator(".dm-level-fill").evaluate((el) => parseFloat((el as HTMLElement).style.width))).toBeGreaterThan(0);

    await page.evaluate(() => window.__quelvoFakes!.speech!.say("we ship on friday", { final: false }));
    await page.locator(".dm-seg-line--interim", { hasText: "we ship on friday" }).waitFor();
    await say("We ship on Friday.");
    await page.click('.dm-speaker button:has-text("Them")');
    await say("Agreed, pricing stays.");
    await page.locator(".dm-seg-line--them", { hasText: "Agreed, pricing stays." }).waitFor();
    await page.fill(".dm-notes", "- Ship Friday\n- Keep pricing");
    await workspaceScreenshot(page, "meetings-live");

    await page.click(".dm-stop");
    await page.waitForSelector(".dm-post");
    expect(writes()).toEqual(["POST /", "POST /:id/transcript", "POST /:id/transcript", "PUT /:id/notes", "POST /:id/stop", "POST /:id/enhance"]);
    const posted = app.service.requests(MEETINGS).filter((r) => r.path.endsWith("/transcript")).map((r) => JSON.parse(r.body).segments);
    expect(posted).toEqual([[expect.objectContaining({ speaker: "Me", text: "We ship on Friday." })], [expect.objectContaining({ speaker: "Them", text: "Agreed, pricing stays." })]]);
    const create = app.service.requests(MEETINGS).find((r) => r.method === "POST" && r.path === MEETINGS)!;
    expect(JSON.parse(create.body)).toMatchObject({ title: "Pricing sync", template: "default", source: "desktop-dual" });
    expect(await liveTracks()).toBe(0);
    // No audio ever leaves the page: every body the service saw is text or JSON.
    expect(app.service.requests(MEETINGS).every((r) => r.bodyBase64 === undefined)).toBe(true);
  });

  it("a refused microphone shows the card, and Try again reuses the meeting already created", async () => {
    await open(async (p) => {
      await p.addInitScript(() => (window.__quelvoFakes!.media!.deny = true));
    });
    await startCapture("Denied", "Mic only");
    await page.locator(".dm-perm-card", { hasText: "Capture couldn't start" }).waitFor();
    expect(await page.locator(".dm-perm-text").textContent()).toBe(
      "Microphone access was blocked. Enable it for qUELVo in your OS Settings → Privacy → Microphone, then try again.",
    );
    await page.evaluate(() => (window.__quelvoFakes!.media!.deny = false));
    await page.click('.dm-perm-card button:has-text("Try again")');
    await page.waitForSelector(".dm-live");
    expect(writes().filter((w) => w === "POST /")).toHaveLength(1);
  });

  it("a failed enhancement returns to a stopped screen, and a second try opens the note", async () => {
    await open();
    await startCapture("Enhance fails", "Mic only");
    await page.waitForSelector(".dm-live");
    await say("Budget is approved.");
    await expect.poll(() => writes()).toContain("POST /:id/transcript");
    const id = app.service.requests(MEETINGS).find((r) => r.path.endsWith("/transcript"))!.path.split("/")[4]!;
    app.service.fault({ path: `${MEETINGS}/${id}/enhance`, method: "POST", status: 500, times: 1, body: { error: "boom" } });
    await page.click(".dm-stop");
    await page.locator(".dm-status-err", { hasText: "The AI note couldn't be generated just now." }).waitFor();
    expect(await page.locator(".dm-rec-dot").count()).toBe(0);
    expect(await page.locator(".dm-pause").isDisabled()).toBe(true);
    expect(await status()).toBe("Ready");
    expect(await liveTracks()).toBe(0);
    app.service.clearFaults();
    await page.click(".dm-stop");
    await page.waitForSelector(".dm-post");
    const stops = app.service.requests(MEETINGS).filter((r) => r.path.endsWith("/stop")).map((r) => JSON.parse(r.body));
    expect(stops).toEqual([{ duration_min: 0 }, { duration_min: 0 }]);
  });

  it("leaving while the permission prompt is open releases the microphone once it arrives; the meeting that never captured is stopped", async () => {
    await open(async (p) => {
      await p.addInitScript(() => (window.__quelvoFakes!.media!.hold = true));
    });
    await startCapture("Left early", "Mic only");
    await page.locator(".dm-perm-card", { hasText: "Waiting for permissions…" }).waitFor();
    await expect.poll(() => writes()).toEqual(["POST /"]);
    // The microphone is asked for once the create's reply is in: leave while that ask is open.
    await expect.poll(() => page.evaluate(() => typeof window.__quelvoFakes!.media!.release)).toBe("function");
    // The card's way back is only on the failure card: leave through another view.
    await page.evaluate(() => (location.hash = "#/home"));
    await page.evaluate(() => window.__quelvoFakes!.media!.release());
    await expect.poll(() => page.evaluate(() => window.__quelvoFakes!.media!.calls.length)).toBe(1);
    await page.waitForTimeout(300);
    expect(await liveTracks()).toBe(0);
    expect(await page.evaluate(() => window.__quelvoFakes!.speech!.starts)).toBe(0);
    await expect.poll(() => writes()).toEqual(["POST /", "POST /:id/stop"]);
    await page.evaluate(() => (location.hash = "#/meetings"));
    const row = page.locator(".dm-row", { hasText: "Left early" });
    await row.waitFor();
    expect(await row.locator(".dm-badge--live").count()).toBe(0);
  });

  it("resumes a live meeting after a reload with its notes and transcript, microphone only, without creating another", async () => {
    await open();
    await startCapture("Resumable", "Both sides");
    await page.waitForSelector(".dm-live");
    await page.fill(".dm-notes", "first thoughts");
    await say("We agreed on the scope.");
    await say("Budget is next.");
    await expect.poll(() => writes(), { timeout: 5_000 }).toContain("PUT /:id/notes");
    await expect.poll(() => writes().filter((w) => w.endsWith("/transcript"))).toHaveLength(2);
    await page.click(".dm-leave");
    await page.reload();
    await page.locator(".dm-row", { hasText: "Resumable" }).click();
    await page.waitForSelector(".dm-live");
    await expect.poll(() => page.inputValue(".dm-notes")).toBe("first thoughts");
    await expect.poll(() => page.locator(".dm-seg-text").allTextContents()).toEqual(["We agreed on the scope.", "Budget is next."]);
    expect(await page.locator(".dm-src-tag").nth(1).textContent()).toBe(" Them (unavailable)");
    expect(await page.locator(".dm-clock").textContent()).toMatch(/^0:0\d$/);
    expect(writes().filter((w) => w === "POST /")).toHaveLength(1);
    await say("Picking up where we left off.");
    await expect.poll(() => writes().filter((w) => w.endsWith("/transcript"))).toHaveLength(3);
    await expect.poll(() => page.locator(".dm-seg-text").allTextContents()).toEqual(["We agreed on the scope.", "Budget is next.", "Picking up where we left off."]);
  });

  it("without a recogniser the screen says so, goes live and still saves the notes", async () => {
    await open(async (p) => {
      await p.addInitScript(() => {
        delete (window as unknown as Record<string, unknown>).SpeechRecognition;
        delete (window as unknown as Record<string, unknown>).webkitSpeechRecognition;
      });
    });
    await startCapture("No recogniser", "Mic only");
    await page.waitForSelector(".dm-live");
    await expect.poll(status).toBe("Capture interrupted");
    expect(await page.locator(".dm-status-err").textContent()).toContain("Speech recognition is unavailable in this browser.");
    expect(await page.locator(".dm-live-note").textContent()).toContain("no speech recognition");
    await page.fill(".dm-notes", "typed anyway");
    await expect.poll(() => app.service.requests(MEETINGS).filter((r) => r.method === "PUT").map((r) => r.body), { timeout: 5_000 }).toEqual(["typed anyway"]);
  });

  it("lines spoken while offline are counted and delivered later with their mutation ids", async () => {
    await open();
    await startCapture("Offline", "Mic only");
    await page.waitForSelector(".dm-live");
    await context.setOffline(true);
    await say("Said while offline.");
    await page.locator(".dm-unsent", { hasText: "1 transcript line not sent yet" }).waitFor();
    await say("And once more.");
    await page.locator(".dm-unsent", { hasText: "2 transcript lines not sent yet" }).waitFor();
    await context.setOffline(false);
    await expect.poll(() => page.locator(".dm-unsent").count(), { timeout: 20_000 }).toBe(0);
    const posted = app.service.requests(MEETINGS).filter((r) => r.path.endsWith("/transcript") && r.status === 200);
    expect(posted.map((r) => JSON.parse(r.body).segments[0].text)).toEqual(["Said while offline.", "And once more."]);
    expect(new Set(posted.map((r) => r.headers["x-quelvo-mutation-id"])).size).toBe(2);
  });
});
