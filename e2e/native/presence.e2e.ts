// The Presence sidebar and voice in the desktop window: a typed question is answered from the
// local service, the window has no speech recognition so the microphone controls say so, and
// the microphone itself is granted to the app's own page only.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { invokeInPage, startApp, waitFor, type RunningApp } from "./desktop";
import { PROFILE_PORT, clearSignInSecrets, waitForScreen } from "./signInState";

let service: RunningService;
let app: RunningApp;

const unavailable = "Voice recognition isn't available here — type your question instead.";

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
  clearSignInSecrets();
  const tokens = service.issueTokens();
  app = await startApp();
  await waitForScreen(app, "login");
  for (const [key, value] of [
    ["quelvo.tok.access", tokens.access_token],
    ["quelvo.tok.expires_at", String(Date.now() + 3_600_000)],
  ]) {
    expect(await invokeInPage(app, "kv_set", { key, value })).toMatchObject({ ok: true });
  }
  await app.execute("location.reload()");
  await waitForScreen(app, "signed-in");
  await waitFor(() => app.execute<boolean>("return !!document.querySelector('.pres .pres-askbox__input')"), "the Presence sidebar");
}, 120_000);

afterAll(async () => {
  await app?.close();
  clearSignInSecrets();
  await service?.stop();
});

const text = (selector: string) => app.execute<string | null>("return document.querySelector(arguments[0])?.textContent ?? null", selector);

describe("Presence sidebar in the desktop window", () => {
  test("answers a typed question and lists the cited sources", async () => {
    service.clearLog();
    await app.execute(
      `const input = document.querySelector(".pres-askbox__input");
       input.value = "Show the pricing code for the Atlas tiers";
       input.dispatchEvent(new Event("input", { bubbles: true }));
       input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
    );
    await waitFor(() => app.execute<boolean>("return !!document.querySelector('.pres-link')"), "the finished answer", 60_000);
    expect(await text(".pres-answer--text")).toMatch(/ · Open in Ask →$/);
    expect(await text(".pres-status")).toBe("Ready · grounded in your vault");
    const rows = await app.execute<string[]>(
      `return [...document.querySelectorAll(".pres-context__meta")].map((m) => m.textContent)`,
    );
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) expect(row).toMatch(/ · via qUELVo$/);
    const chat = service.requests("/api/desktop/chat").find((r) => r.method === "POST");
    expect(JSON.parse(chat!.body)).toMatchObject({ prompt: "Show the pricing code for the Atlas tiers" });
  });

  test("has no speech recognition: the microphone says so, and voice replies are offered", async () => {
    expect(await app.execute<boolean>("return !!(window.SpeechRecognition || window.webkitSpeechRecognition)")).toBe(false);
    await app.execute(`document.querySelector(".pres-askbox__mic").click()`);
    await waitFor(async () => (await text(".pres-notice")) === unavailable, "the sidebar's notice");
    expect(await text(".pres-status")).toBe("Ready · grounded in your vault");
    expect(await app.execute<boolean>("return 'speechSynthesis' in window")).toBe(true);
    expect(await text(".pres-replies")).toBe("Voice replies off");
  });

  test("Ask voice mode shows the same notice instead of listening", async () => {
    await app.execute(`location.hash = "#/ask"`);
    await waitFor(() => app.execute<boolean>("return !!document.querySelector('.ask-topbar [title=\"Voice mode\"]')"), "the Ask view");
    await app.execute(`document.querySelector('.ask-topbar [title="Voice mode"]').click()`);
    await waitFor(() => app.execute<boolean>("return !!document.querySelector('.ask-mic')"), "the voice panel");
    await app.execute(`document.querySelector(".ask-mic").click()`);
    await waitFor(async () => (await text(".ask-notice span")) === unavailable, "the Ask view's notice");
    expect(await text(".ask-voice__label")).toBe("Tap to speak");
  });
});

describe("the microphone", () => {
  test("is granted to the app's page, for audio", async () => {
    const kinds = await app.executeAsync<string>(
      `const done = arguments[0];
       navigator.mediaDevices.getUserMedia({ audio: true }).then(
         (s) => { const k = s.getTracks().map((t) => t.kind).join(","); s.getTracks().forEach((t) => t.stop()); done(k); },
         (e) => done(e.name));`,
    );
    expect(kinds).toBe("audio");
  });

  test("is not granted to a frame of another origin inside the page", async () => {
    await app.executeAsync(
      `const done = arguments[0];
       document.getElementById("e2e-mic-frame")?.remove();
       const frame = document.createElement("iframe");
       frame.id = "e2e-mic-frame";
       frame.setAttribute("allow", "microphone");
       frame.onload = () => done(null);
       frame.src = "data:text/html,<p>foreign</p>";
       document.body.appendChild(frame);`,
    );
    const index = await app.execute<number>(
      `const target = document.getElementById("e2e-mic-frame").contentWindow;
       for (let i = 0; i < window.frames.length; i++) if (window.frames[i] === target) return i;
       return -1;`,
    );
    expect(index).toBeGreaterThanOrEqual(0);
    await app.switchToFrame(index);
    try {
      const seen = await app.executeAsync<{ origin: string; outcome: string }>(
        `const done = arguments[0];
         const answer = (outcome) => done({ origin: window.origin, outcome });
         if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) answer("no media devices");
         else navigator.mediaDevices.getUserMedia({ audio: true }).then(
           (s) => { s.getTracks().forEach((t) => t.stop()); answer("granted"); },
           (e) => answer(e.name));`,
      );
      expect(seen.origin).toBe("null");
      expect(seen.outcome).not.toBe("granted");
    } finally {
      await app.switchToFrame(null);
      await app.execute(`document.getElementById("e2e-mic-frame")?.remove()`);
    }
  });
});
