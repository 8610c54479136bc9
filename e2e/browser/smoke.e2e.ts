// The harness itself against the hosted web app: the page loads from the service, the request
// log sees what the browser sends, faults reach the page, and the browser fakes work.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startBrowserHarness, type BrowserHarness } from "./harness";

let h: BrowserHarness;

beforeAll(async () => {
  h = await startBrowserHarness();
});
afterAll(async () => {
  await h?.stop();
});
beforeEach(async () => {
  h.service.reset();
  await h.context.clearCookies();
});

describe("hosted page", () => {
  it("loads from the app host and pins its API base to its own origin", async () => {
    await h.openApp();
    await expect(h.page.title()).resolves.toBe("qUELVo Zintu");
    expect(await h.page.evaluate(() => localStorage.getItem("quelvo.api.base"))).toBe(h.appOrigin);
    const documentRequest = h.requests().find((r) => r.path === "/");
    expect(documentRequest).toMatchObject({ method: "GET", host: "app.localhost", status: 200 });
    expect(h.requests("/assets/").some((r) => r.path.endsWith(".js") && r.status === 200)).toBe(true);
  });

  it("is signed in by a console session cookie", async () => {
    await h.signInWithCookie();
    await h.openApp();
    const probe = await h.waitForRequest((r) => r.path === "/api/mobile/me" && r.status === 200);
    expect(probe.host).toBe("app.localhost");
    expect(probe.headers.cookie).toMatch(/quelvo_session=qcs_/);
    expect(probe.headers.authorization).toBeUndefined();
  });
});

describe("service seen from the page", () => {
  it("delivers injected faults, with Retry-After readable across origins", async () => {
    await h.openApp();
    h.fault({ path: "/api/mobile/notes", status: 429, retryAfter: "7", times: 1 });
    const token = h.service.issueTokens().access_token;
    const reply = await h.page.evaluate(
      async ([url, t]) => {
        const res = await fetch(url, { method: "POST", credentials: "include", headers: { Authorization: `Bearer ${t}`, "Content-Type": "application/json" }, body: "{}" });
        return { status: res.status, retryAfter: res.headers.get("Retry-After") };
      },
      [`${h.service.apiOrigin}/api/mobile/notes`, token] as const,
    );
    expect(reply).toEqual({ status: 429, retryAfter: "7" });
    const [preflight] = h.requests("/api/mobile/notes").filter((r) => r.method === "OPTIONS");
    expect(preflight).toMatchObject({ status: 204, headers: { origin: h.appOrigin } });
  });

  it("streams an answer the page can read event by event", async () => {
    await h.openApp();
    const token = h.service.issueTokens().access_token;
    const texts = await h.page.evaluate(
      async ([url, t]) => {
        const res = await fetch(url, { method: "POST", headers: { Authorization: `Bearer ${t}`, "Content-Type": "application/json", Accept: "text/event-stream" }, body: JSON.stringify({ prompt: "Harbor migration cut-over" }) });
        const reader = res.body!.getReader();
        const decoder = new TextDecoder();
        let buffer = "";
        const out: string[] = [];
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          for (let i = buffer.indexOf("\n\n"); i >= 0; i = buffer.indexOf("\n\n")) {
            out.push(buffer.slice(6, i));
            buffer = buffer.slice(i + 2);
          }
        }
        return out;
      },
      [`${h.appOrigin}/api/desktop/chat`, token] as const,
    );
    const events = texts.map((t) => JSON.parse(t) as { citations?: Array<{ path: string }>; done?: boolean });
    expect(events.at(-1)).toEqual({ done: true });
    expect(events.find((e) => e.citations)?.citations?.map((c) => c.path)).toContain("projects/harbor/migration-notes.md");
  });
});

describe("browser fakes", () => {
  it("recognise scripted speech", async () => {
    await h.openApp();
    const heard = h.page.evaluate(
      () =>
        new Promise<string>((resolve, reject) => {
          const Rec = (window as unknown as { SpeechRecognition: new () => { start(): void; onresult: (e: { results: ArrayLike<ArrayLike<{ transcript: string }>> }) => void; onerror: (e: { error: string }) => void } }).SpeechRecognition;
          const rec = new Rec();
          rec.onresult = (e) => resolve(e.results[0]![0]!.transcript);
          rec.onerror = (e) => reject(new Error(e.error));
          rec.start();
        }),
    );
    await h.say("book the pre-review");
    await expect(heard).resolves.toBe("book the pre-review");
  });

  it("record speech output and hand out a live microphone", async () => {
    await h.openApp();
    const result = await h.page.evaluate(async () => {
      await new Promise<void>((resolve) => {
        const u = new SpeechSynthesisUtterance("Three pricing tiers");
        u.onend = () => resolve();
        speechSynthesis.speak(u);
      });
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      const ctx = new AudioContext();
      const analyser = ctx.createAnalyser();
      ctx.createMediaStreamSource(stream).connect(analyser);
      // The audio graph starts on its own thread; wait until samples flow (or give up after a while).
      const samples = new Float32Array(analyser.fftSize);
      let peak = 0;
      for (let i = 0; i < 100 && peak <= 0.1; i++) {
        await new Promise((r) => setTimeout(r, 50));
        analyser.getFloatTimeDomainData(samples);
        peak = Math.max(...samples.map(Math.abs));
      }
      return { voices: speechSynthesis.getVoices().length, tracks: stream.getAudioTracks().length, peak };
    });
    expect(await h.spoken()).toEqual(["Three pricing tiers"]);
    expect(result.voices).toBeGreaterThan(0);
    expect(result.tracks).toBe(1);
    expect(result.peak).toBeGreaterThan(0.1);
  });
});
