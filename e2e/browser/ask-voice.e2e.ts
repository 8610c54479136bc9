// Ask voice mode with the fake recogniser, speech synthesis and microphone.
import { describe, expect, it, vi } from "vitest";
import type { Page } from "playwright-core";
import { openAsk, screenshot, sseBody, useAskEnv } from "./askHarness";
import { installFakes } from "./harness";

vi.setConfig({ testTimeout: 120_000, hookTimeout: 240_000 });

const app = useAskEnv();
let page: Page;

/** The Ask view with the fake recogniser, synthesis and microphone, and then `init`. */
async function open(init?: (page: Page) => Promise<void>): Promise<void> {
  ({ page } = await openAsk(app, async (p) => {
    await installFakes(p);
    await init?.(p);
  }));
}

/** Answers every question with this Markdown. */
function answerWith(markdown: string) {
  return async (p: Page) => {
    await p.route("**/api/desktop/chat", (route) =>
      route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody([{ chat_id: "chat-v" }, { delta: markdown }, { done: true }]) }),
    );
  };
}

const label = () => page.locator(".ask-voice__label").textContent();
const notice = () => page.locator(".ask-notice span").first().textContent();

async function voiceOn(): Promise<void> {
  await page.click(".ask-topbar [title='Voice mode']");
  await page.waitForSelector(".ask-voice .ask-mic");
}

async function tapMic(): Promise<void> {
  await page.click(".ask-mic");
}

async function listening(): Promise<void> {
  await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active());
  await page.waitForSelector(".ask-mic-listening");
}

/** Waits until the orb's canvas shows drawn (non-transparent) pixels. */
async function orbDrawn(p: Page): Promise<void> {
  await p.waitForFunction(
    () => {
      const canvas = document.querySelector<HTMLCanvasElement>(".ask-voice__orb");
      if (!canvas || canvas.width === 0) return false;
      const data = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 3; i < data.length; i += 4) if (data[i]! > 0) return true;
      return false;
    },
    undefined,
    { timeout: 10_000 },
  );
}

describe("voice loop", () => {
  it("listens to one utterance, asks it, and speaks the answer while the orb follows", async () => {
    await open(answerWith("## Due today\n- **Atlas** review in `plan.md`"));
    await voiceOn();
    expect(await label()).toBe("Tap to speak");
    await orbDrawn(page);
    await page.evaluate(() => (window.__quelvoFakes!.synthesis!.durationMs = 1500));
    await tapMic();
    await listening();
    expect(await label()).toBe("Listening…");
    expect(await page.locator(".ask-mic").getAttribute("aria-label")).toBe("Listening…");
    // The orb's microphone is audio only.
    const calls = await page.evaluate(() => window.__quelvoFakes!.media!.calls);
    expect(calls.at(-1)).toEqual({ kind: "user", constraints: { audio: true, video: false } });
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("what is due", { final: false }));
    await page.waitForSelector(".ask-voice__partial");
    expect(await page.locator(".ask-voice__partial").textContent()).toBe("what is due");
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("what is due today"));
    await page.waitForFunction(() => document.querySelector(".ask-voice__label")?.textContent === "Speaking…");
    expect(await page.locator(".ask-live").textContent()).toContain("Answer ready.");
    expect(await page.locator(".ask-turn--user .ask-bubble").textContent()).toBe("what is due today");
    const spoken = await page.evaluate(() => window.__quelvoFakes!.synthesis!.spoken);
    expect(spoken.map((s) => [s.text, s.rate])).toEqual([["Due today Atlas review in plan.md", 1]]);
    await screenshot(page, "voice-speaking");
    await page.waitForFunction(() => document.querySelector(".ask-voice__label")?.textContent === "Tap to speak");
    expect(await page.locator(".ask-voice__partial").count()).toBe(0);
  });

  it.each([
    ["not-allowed", "Microphone access is blocked — allow it for this app, then reload."],
    ["service-not-allowed", "Voice recognition isn't available here — type your question instead."],
    ["network", "Voice error: network"],
  ])("recognition error %s shows its notice", async (error, text) => {
    await open();
    await voiceOn();
    await tapMic();
    await listening();
    await page.evaluate((e) => window.__quelvoFakes!.speech!.fail(e), error);
    await page.waitForSelector(".ask-notice");
    expect(await notice()).toBe(text);
    await page.waitForFunction(() => document.querySelector(".ask-voice__label")?.textContent === "Tap to speak");
    expect(app.service.requests("/api/desktop/chat")).toHaveLength(0);
  });

  it("without any recogniser (as in the desktop window) says so at once and opens no microphone", async () => {
    await open(async (p) => {
      await p.addInitScript(() => {
        delete (window as { SpeechRecognition?: unknown }).SpeechRecognition;
        delete (window as { webkitSpeechRecognition?: unknown }).webkitSpeechRecognition;
      });
    });
    await voiceOn();
    await tapMic();
    await page.waitForSelector(".ask-notice");
    expect(await notice()).toBe("Voice recognition isn't available here — type your question instead.");
    expect(await label()).toBe("Tap to speak");
    expect(await page.evaluate(() => window.__quelvoFakes!.media!.calls.length)).toBe(0);
  });

  it("muted: the answer is shown, nothing is spoken, and the state goes back to idle", async () => {
    await open(answerWith("Quiet answer"));
    await voiceOn();
    await page.click("text=Mute voice");
    await page.waitForSelector("text=Unmute voice");
    expect(await page.evaluate(() => localStorage.getItem("quelvo.ask.muted"))).toBe("1");
    await tapMic();
    await listening();
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("anything new"));
    await page.waitForSelector(".ask-foot");
    await page.waitForFunction(() => document.querySelector(".ask-voice__label")?.textContent === "Tap to speak");
    expect(await page.evaluate(() => window.__quelvoFakes!.synthesis!.spoken.length)).toBe(0);
  });

  it("shows a stored rate of 2 as 2× and the next press gives 0.75×, stored", async () => {
    await open(async (p) => {
      await p.addInitScript(() => localStorage.setItem("quelvo.ask.rate", "2"));
    });
    await voiceOn();
    const rate = page.locator(".ask-voice__btn[title='Speaking rate']");
    expect(await rate.textContent()).toBe("2×");
    await rate.click();
    expect(await rate.textContent()).toBe("0.75×");
    expect(await page.evaluate(() => localStorage.getItem("quelvo.ask.rate"))).toBe("0.75");
  });

  it("an utterance completed after the microphone was pressed again is still asked", async () => {
    await open(answerWith("Late but answered"));
    await voiceOn();
    await tapMic();
    await listening();
    await tapMic();
    expect(await label()).toBe("Tap to speak");
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("one more thing"));
    await page.waitForSelector(".ask-foot");
    expect(await page.locator(".ask-turn--user .ask-bubble").textContent()).toBe("one more thing");
  });

  it("with the microphone refused for the orb, listening still works", async () => {
    await open(answerWith("Still heard"));
    await page.evaluate(() => (window.__quelvoFakes!.media!.deny = true));
    await voiceOn();
    await tapMic();
    await listening();
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("hello"));
    await page.waitForSelector(".ask-foot");
  });

  it("turning voice mode off and on animates the orb on the new panel; leaving the view stops listening and speech", async () => {
    await open();
    await voiceOn();
    await page.click("text=Exit voice");
    await page.waitForSelector(".ask-composer");
    await voiceOn();
    await orbDrawn(page);
    await tapMic();
    await listening();
    const cancelsBefore = await page.evaluate(() => window.__quelvoFakes!.synthesis!.cancels);
    await page.evaluate(() => (location.hash = "#/home"));
    await page.waitForFunction(() => !document.querySelector(".ask-root"));
    await page.waitForFunction(() => !window.__quelvoFakes!.speech!.active());
    expect(await page.evaluate(() => window.__quelvoFakes!.synthesis!.cancels)).toBeGreaterThan(cancelsBefore);
  });
});
