// What a hostile page (or hostile content rendered in a frame of the app) may try: leave the app
// in the main frame, launch the system browser without the user, turn on the camera, crash the
// program through the bridge. After each try the window is still on the app, the program still
// answers, and nothing has reached the stub browser.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { openAppWindow, runInWindow } from "./commands-support";
import { invokeInPage, openedUrls, resetOpenedUrls, sleep, startApp, testMarkers, waitFor, type RunningApp } from "./desktop";

let app: RunningApp;

beforeAll(async () => {
  resetOpenedUrls();
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
  resetOpenedUrls();
});

const APP_PAGE = "quelvo-app://localhost/index.html";

/** Marks the current document, so a later check can tell "still this page" from "reloaded". */
async function markPage(): Promise<void> {
  await app.switchToFrame(null);
  await app.execute("window.__hostileMark = 'still here'");
}

async function expectStillOnApp(options: { samePage: boolean }): Promise<void> {
  await app.switchToFrame(null);
  await waitFor(
    () => app.execute<boolean>("return document.readyState === 'complete' && !!document.getElementById('app')"),
    "the app page",
  );
  expect(await app.execute("return location.href")).toBe(APP_PAGE);
  if (options.samePage) expect(await app.execute("return window.__hostileMark")).toBe("still here");
  expect(await invokeInPage(app, "platform_info")).toMatchObject({ ok: true });
  expect(openedUrls()).toEqual([]);
}

beforeEach(markPage);

describe("the main frame stays on the app", () => {
  test.each([
    ["about:blank", `location.href = "about:blank"`],
    ["a blob: page", `location.href = URL.createObjectURL(new Blob(["<p>elsewhere</p>"], { type: "text/html" }))`],
    ["a data: page", `location.href = "data:text/html,<p>elsewhere</p>"`],
    ["about:blank by replace", `location.replace("about:blank")`],
  ])("a script sending it to %s changes nothing", async (_what, script) => {
    await app.execute(script);
    await sleep(800);
    await expectStillOnApp({ samePage: true });
  });

  test("about:srcdoc, which no earlier look can stop, is left again at once", async () => {
    await app.execute(`location.href = "about:srcdoc"`);
    await sleep(800);
    await expectStillOnApp({ samePage: false });
  });

  test("a user's click on a target=_top link to about:blank inside a rendered frame changes nothing", async () => {
    await app.execute(
      `const frame = document.createElement("iframe");
       frame.id = "hostile-frame";
       frame.style.cssText = "position:fixed;top:0;left:0;width:300px;height:120px;z-index:99999;background:#fff";
       frame.srcdoc = '<a id="top-link" href="about:blank" target="_top">blank the app</a>';
       document.body.appendChild(frame);`,
    );
    await waitFor(
      () => app.execute<boolean>(`return !!document.getElementById("hostile-frame").contentDocument?.getElementById("top-link")`),
      "the rendered frame",
    );
    await app.switchToFrame(0);
    await app.click("#top-link");
    await sleep(800);
    await expectStillOnApp({ samePage: true });
    await app.execute(`document.getElementById("hostile-frame").remove()`);
  });
});

describe("nothing reaches the system browser without the user", () => {
  test("five scripted window.open calls launch nothing and open no window", async () => {
    const windows = await app.execute<unknown[]>(
      `return [1, 2, 3, 4, 5].map((n) => window.open("https://example.com/popup-" + n));`,
    );
    expect(windows).toEqual([null, null, null, null, null]);
    await sleep(1000);
    await expectStillOnApp({ samePage: true });
  });

  test("scripted clicks on web links and scripted redirects launch nothing", async () => {
    await app.execute(
      `for (const [href, target] of [["https://example.com/scripted", ""], ["https://example.com/scripted-blank", "_blank"], ["mailto:x@example.com", ""]]) {
         const a = document.createElement("a"); a.href = href; a.target = target; document.body.appendChild(a); a.click(); a.remove();
       }
       const frame = document.createElement("iframe");
       frame.id = "redirect-frame";
       frame.srcdoc = '<meta http-equiv="refresh" content="0;url=https://example.com/from-frame">';
       document.body.appendChild(frame);`,
    );
    await sleep(1000);
    await app.execute(`document.getElementById("redirect-frame").remove()`);
    await expectStillOnApp({ samePage: true });
  });
});

describe("the bridge", () => {
  test("a message nested 100,000 levels deep, posted without the bridge key, is refused unread", async () => {
    const reply = await app.executeAsync<string>(
      `const done = arguments[0];
       const deep = "{\\"a\\":" + "[".repeat(100000) + "]".repeat(100000) + "}";
       window.webkit.messageHandlers.quelvo.postMessage("not-the-key\\nkv_get\\n" + deep).then(
         (r) => done(String(r)), (e) => done("rejected " + String(e)));`,
    );
    expect(JSON.parse(reply)).toEqual({ ok: false, error: "kv_get not allowed: the request did not come from the application's page" });
    // Judged where it was posted: the handler's postMessage is the guard of the page's process in
    // the top frame and in a frame made by the page, and no script can put another in its place.
    const guard = await app.executeAsync<unknown>(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       document.body.appendChild(frame);
       const look = (w) => {
         const handler = w.webkit.messageHandlers.quelvo;
         const proto = Object.getPrototypeOf(handler);
         try { proto.postMessage = () => Promise.resolve("replaced"); } catch {}
         const d = Object.getOwnPropertyDescriptor(proto, "postMessage");
         return [handler === w.webkit.messageHandlers.quelvo, d.writable, d.configurable];
       };
       const seen = { top: look(window), frame: look(frame.contentWindow) };
       frame.contentWindow.webkit.messageHandlers.quelvo.postMessage("0".repeat(32) + "\\nkv_get\\n" + "x".repeat(8 << 20)).then((r) => {
         frame.remove();
         done({ ...seen, long: r });
       });`,
    );
    expect(guard).toEqual({
      top: [true, false, false],
      frame: [true, false, false],
      long: JSON.stringify({ ok: false, error: "kv_get not allowed: the request did not come from the application's page" }),
    });
    await expectStillOnApp({ samePage: true });
  });

  test("arguments nested deeper than 512 levels are refused with the invalid-arguments text", async () => {
    const reply = await app.executeAsync<{ ok: boolean; error?: unknown }>(
      `const done = arguments[0];
       let value = "leaf";
       for (let i = 0; i < 600; i++) value = [value];
       window.__QUELVO_IPC__.invoke("kv_set", { key: "deep", value }).then(() => done({ ok: true }), (error) => done({ ok: false, error }));`,
    );
    expect(reply).toEqual({ ok: false, error: "invalid arguments for command kv_set: argument args: nested deeper than 512 levels" });
    await expectStillOnApp({ samePage: true });
  });
});

// The window driven by WebDriver has its capture answered by the driver itself; a second app
// window is not driven, so there the program's own permission rule answers.
describe("capture, in an app window the driver does not answer for", () => {
  const label = "viewer-capture";
  const capture = (request: string) =>
    runInWindow<string>(
      app,
      label,
      `return ${request}.then(
         (stream) => { const kinds = stream.getTracks().map((t) => t.kind).join(","); stream.getTracks().forEach((t) => t.stop()); return kinds; },
         (e) => e.name);`,
    );

  beforeAll(() => openAppWindow(app, label));

  test.each([
    ["the camera", `navigator.mediaDevices.getUserMedia({ video: true })`, "capture video: refused"],
    ["the camera with the microphone", `navigator.mediaDevices.getUserMedia({ audio: true, video: true })`, "capture audio video: refused"],
  ])("%s is refused", async (_what, request, marker) => {
    expect(await capture(request)).toBe("NotAllowedError");
    expect(testMarkers(app.stderr())).toContain(`permission ${marker}`);
    await expectStillOnApp({ samePage: true });
  });

  test("the screen is refused", async () => {
    expect(await capture(`navigator.mediaDevices.getDisplayMedia({ video: true, audio: true })`)).not.toMatch(/video|audio/);
  });

  test("the microphone alone is granted", async () => {
    expect(await capture(`navigator.mediaDevices.getUserMedia({ audio: true })`)).toBe("audio");
    expect(testMarkers(app.stderr())).toContain("permission capture audio: allowed");
  });
});
