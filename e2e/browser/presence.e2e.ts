// The Presence sidebar in the signed-in shell: asking, citations and "In context", dictation,
// voice replies, the model picker and the failure texts, with the browser fakes.
import { describe, expect, it, vi } from "vitest";
import type { Page } from "playwright-core";
import { sseBody } from "./askHarness";
import { installFakes, saveScreenshot, useAppEnv } from "./harness";

vi.setConfig({ testTimeout: 120_000, hookTimeout: 240_000 });

const app = useAppEnv({ eventGapMs: 4 });
let page: Page;

async function open(init?: (page: Page) => Promise<void>, route = "/home"): Promise<void> {
  ({ page } = await app.open({
    route,
    signedIn: true,
    context: { viewport: { width: 1440, height: 900 } },
    beforeLoad: async (p) => {
      await installFakes(p);
      await init?.(p);
    },
  }));
  await page.waitForSelector(".pres .pres-askbox__input");
}

function answerWith(events: unknown[]) {
  return async (p: Page) => {
    await p.route("**/api/desktop/chat", (route) => route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody(events) }));
  };
}

const status = () => page.locator(".pres-status").textContent();
const answer = () => page.locator(".pres-answer--text").textContent();
const contextRows = () =>
  page.locator(".pres-context__row").evaluateAll((rows) =>
    rows.map((r) => `${r.querySelector(".pres-context__label")!.textContent} | ${r.querySelector(".pres-context__meta")!.textContent}`),
  );
const waitIdle = () => page.waitForFunction(() => document.querySelector(".pres-status")?.textContent === "Ready · grounded in your vault");

async function ask(text: string): Promise<void> {
  await page.fill(".pres-askbox__input", text);
  await page.press(".pres-askbox__input", "Enter");
}

describe("asking", () => {
  it("answers a typed question from the vault, lists its sources and opens the first", async () => {
    await open();
    expect(await status()).toBe("Ready · grounded in your vault");
    expect(await page.locator(".pres-suggest").allTextContents()).toEqual(["What changed recently?", "What's due today?", "Summarize open risks"]);
    await ask("Show the pricing code for the Atlas tiers");
    await page.waitForSelector(".pres-link");
    expect(await page.locator(".pres-askbox__input").inputValue()).toBe("");
    expect(await answer()).toMatch(/ · Open in Ask →$/);
    const rows = await contextRows();
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) expect(row).toMatch(/ · via qUELVo$/);
    const [chat] = app.service.requests("/api/desktop/chat");
    const body = JSON.parse(chat!.body) as Record<string, unknown>;
    expect(body.prompt).toBe("Show the pricing code for the Atlas tiers");
    expect(body.chat_id).toBeUndefined();
    await saveScreenshot(page, "/tmp/shots-presence", "answered");
    await page.click(".pres-link");
    await page.waitForSelector(".ask-root");
  });

  it("shows only the last 260 characters of a long answer, as plain text", async () => {
    const long = "**" + "a".repeat(740) + "**" + "b".repeat(258);
    await open(answerWith([{ delta: long.slice(0, 500) }, { delta: long.slice(500) }, { done: true }]));
    await page.click(".pres-suggest >> text=What's due today?");
    await page.waitForSelector(".pres-link");
    const text = (await answer())!.replace(/ · Open in Ask →$/, "");
    expect(text).toBe(long.slice(-260));
    expect(await page.locator(".pres-answer strong").count()).toBe(0);
  });

  it("lists cited sources newest first with the first one opened, and keeps a listed row's via", async () => {
    await open(
      answerWith([
        { kind: "tool_call", tool: "search_vault", summary: "" },
        { citations: [{ path: "decisions-learnings/a.md", title: "Alpha" }, { source: "meetings/b.md" }, { file: "c.PDF" }, { excerpt: "no path" }] },
        { delta: "Three sources." },
        { done: true },
      ]),
    );
    await ask("sources please");
    await page.waitForSelector(".pres-link");
    expect(await contextRows()).toEqual(["c.PDF | File · via qUELVo", "b.md | Meeting · via qUELVo", "Alpha | Decision · via qUELVo"]);
    // A row click reopens its document, which moves it to the top without changing it.
    await page.click(".pres-context__row >> text=b.md");
    await page.waitForFunction(() => document.querySelector(".pres-context__label")?.textContent === "b.md");
    expect((await contextRows())[0]).toBe("b.md | Meeting · via qUELVo");
    await page.click(".pres-context__clear");
    await page.waitForSelector(".pres-context__empty");
    expect(await page.locator(".pres-context__empty p").textContent()).toBe(
      "Links you open and sources qUELVo cites collect here — tap one to reopen it in the center.",
    );
  });

  it("shows the tool call's summary while no answer text has arrived, and the scan bar before that", async () => {
    await open(async (p) => {
      await p.route("**/api/desktop/chat", async (route) => {
        await new Promise((r) => setTimeout(r, 1500));
        await route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody([{ kind: "tool_call", tool: "read", summary: "Reading plan.md" }]) });
      });
    });
    await ask("what is planned");
    await page.waitForSelector(".pres-scan__bar");
    expect(await status()).toBe("Searching the vault…");
    await page.waitForFunction(() => document.querySelector(".pres-answer--text")?.textContent?.startsWith("Reading plan.md"));
  });

  it("shows the apology when the vault cannot be reached", async () => {
    await open(async (p) => {
      await p.route("**/api/desktop/chat", (route) => route.fulfill({ status: 500, body: "down" }));
    });
    await ask("anything");
    await waitIdle();
    expect(await answer()).toMatch(/^I couldn't reach your vault just now\. Please try again\./);
  });
});

describe("voice", () => {
  it("dictates into the ask box across recogniser restarts, and a second tap asks the final text", async () => {
    await open();
    await page.click(".pres-askbox__mic");
    await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active());
    expect(await status()).toBe("Listening…");
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("open the plan"));
    await page.evaluate(() => window.__quelvoFakes!.speech!.end());
    // The recogniser ended; dictation opens a new one and the transcript keeps growing.
    await page.waitForFunction(() => window.__quelvoFakes!.speech!.starts === 2);
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("for today"));
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("and more", { final: false }));
    await page.waitForFunction(() => document.querySelector<HTMLInputElement>(".pres-askbox__input")?.value === "open the plan for today and more");
    await page.click(".pres-askbox__mic");
    await page.waitForSelector(".pres-link");
    expect(JSON.parse(app.service.requests("/api/desktop/chat")[0]!.body)).toMatchObject({ prompt: "open the plan for today" });
    // The microphone of the level meter was audio only and is released.
    expect(await page.evaluate(() => window.__quelvoFakes!.media!.calls.map((c) => c.constraints))).toEqual([{ audio: true, video: false }]);
  });

  it("a refusal ends dictation without a restart", async () => {
    await open();
    await page.click(".pres-orb");
    await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active());
    await page.evaluate(() => window.__quelvoFakes!.speech!.fail("not-allowed"));
    await waitIdle();
    await page.waitForTimeout(400);
    expect(await page.evaluate(() => window.__quelvoFakes!.speech!.starts)).toBe(1);
  });

  it("without a recogniser (as in the desktop window) says so and still speaks replies", async () => {
    await open(async (p) => {
      await p.addInitScript(() => {
        delete (window as { SpeechRecognition?: unknown }).SpeechRecognition;
        delete (window as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
      });
      await answerWith([{ delta: "## Spoken **reply**" }, { done: true }])(p);
    });
    await page.click(".pres-askbox__mic");
    await page.waitForSelector(".pres-notice");
    expect(await page.locator(".pres-notice").textContent()).toBe("Voice recognition isn't available here — type your question instead.");
    expect(await status()).toBe("Ready · grounded in your vault");
    await page.click(".pres-replies");
    expect(await page.locator(".pres-replies").textContent()).toBe("Voice replies on");
    await ask("say it");
    await page.waitForFunction(() => window.__quelvoFakes!.synthesis!.spoken.length === 1);
    expect(await page.evaluate(() => window.__quelvoFakes!.synthesis!.spoken[0]!.text)).toBe("Spoken reply");
    await waitIdle();
  });

  it("turning voice replies off while a reply is spoken stops it and returns to idle", async () => {
    await open(answerWith([{ delta: "A long spoken answer." }, { done: true }]));
    await page.evaluate(() => (window.__quelvoFakes!.synthesis!.durationMs = 60_000));
    await page.click(".pres-replies");
    await ask("speak slowly");
    await page.waitForFunction(() => window.__quelvoFakes!.synthesis!.spoken.length === 1);
    expect(await status()).toBe("Answering");
    const cancels = await page.evaluate(() => window.__quelvoFakes!.synthesis!.cancels);
    await page.click(".pres-replies");
    await waitIdle();
    expect(await page.evaluate(() => window.__quelvoFakes!.synthesis!.cancels)).toBeGreaterThan(cancels);
  });

  it("with voice replies off the orb returns to idle as soon as the answer ends", async () => {
    await open(answerWith([{ delta: "Quiet." }, { done: true }]));
    await ask("quiet please");
    await page.waitForSelector(".pres-link");
    expect(await status()).toBe("Ready · grounded in your vault");
    expect(await page.evaluate(() => window.__quelvoFakes!.synthesis!.spoken.length)).toBe(0);
  });
});

describe("model picker", () => {
  it("opens the registry, chooses a model for later questions, and closes with Escape or a press outside", async () => {
    await open();
    await page.waitForFunction(() => document.querySelector(".pres-model__name")?.textContent !== "Default model");
    await page.click(".pres-model__btn");
    await page.waitForSelector(".pres-model__pop[data-popover-panel=model]");
    const rows = page.locator(".pres-model__row");
    expect(await rows.count()).toBeGreaterThan(1);
    const second = (await rows.nth(1).locator(".pres-model__row-name").textContent())!;
    await rows.nth(1).click();
    await page.waitForSelector(".pres-model__pop", { state: "detached" });
    expect(await page.locator(".pres-model__name").textContent()).toBe(second);
    const chosen = await page.evaluate(() => localStorage.getItem("quelvo.ask.llm"));
    expect(chosen).toBeTruthy();
    await ask("which model");
    await page.waitForSelector(".pres-link");
    expect(JSON.parse(app.service.requests("/api/desktop/chat")[0]!.body).llm_id).toBe(chosen);

    await page.click(".pres-model__btn");
    await page.waitForSelector(".pres-model__pop");
    await page.keyboard.press("Escape");
    await page.waitForSelector(".pres-model__pop", { state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.classList.contains("pres-model__btn"))).toBe(true);
    await page.click(".pres-model__btn");
    await page.waitForSelector(".pres-model__pop");
    await page.mouse.click(600, 500);
    await page.waitForSelector(".pres-model__pop", { state: "detached" });
  });

  it("shows the default model and does not open when the registry fails", async () => {
    await open(async (p) => {
      await p.route("**/llm-registry*", (route) => route.fulfill({ status: 500, body: "no" }));
    });
    await page.waitForTimeout(500);
    expect(await page.locator(".pres-model__name").textContent()).toBe("Default model");
    await page.click(".pres-model__btn");
    expect(await page.locator(".pres-model__pop").count()).toBe(0);
  });
});
