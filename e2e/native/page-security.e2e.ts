// What the webview enforces for the page of "main": the content security policy from the
// response header, a secure context, links leaving the app only through the system browser,
// and extra windows only on the app origin.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { invokeInPage, openedUrls, resetOpenedUrls, sleep, startApp, userGesture, waitFor, type RunningApp } from "./desktop";

let app: RunningApp;

beforeAll(async () => {
  app = await startApp();
  // Record every policy violation from the start of the checks.
  await app.execute(`window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__violations.push({ directive: e.effectiveDirective || e.violatedDirective, blocked: e.blockedURI }));`);
});
afterAll(async () => {
  await app?.close();
  resetOpenedUrls();
});

const violations = () => app.execute<Array<{ directive: string; blocked: string }>>("return window.__violations");

describe("the content security policy", () => {
  test("arrives as a header with the document and the script hashes", async () => {
    const headers = await app.executeAsync<Record<string, string | null>>(
      `const done = arguments[0];
       fetch("/").then((r) => done({
         policy: r.headers.get("content-security-policy"),
         allowOrigin: r.headers.get("access-control-allow-origin"),
         type: r.headers.get("content-type"),
       }), (e) => done({ error: String(e) }));`,
    );
    expect(headers.allowOrigin).toBe("quelvo-app://localhost");
    expect(headers.type).toMatch(/^text\/html/);
    expect(headers.policy).toMatch(/(^|; )script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+(;|$)/);
  });

  test("an inline event handler does not run", async () => {
    const ran = await app.executeAsync<boolean>(
      `const done = arguments[0];
       window.__inlineRan = false;
       document.body.insertAdjacentHTML("beforeend", '<button id="csp-probe" onclick="window.__inlineRan = true">x</button>');
       document.getElementById("csp-probe").click();
       setTimeout(() => done(window.__inlineRan), 200);`,
    );
    expect(ran).toBe(false);
    expect((await violations()).some((v) => v.directive.startsWith("script-src"))).toBe(true);
  });

  test("a fetch to a host outside the policy is refused before it leaves the page", async () => {
    const outcome = await app.executeAsync<string>(
      `const done = arguments[0];
       fetch("http://127.0.0.1:9/outside").then(() => done("fetched"), (e) => done(e.name));`,
    );
    expect(outcome).toBe("TypeError");
    await waitFor(async () => (await violations()).some((v) => v.directive === "connect-src" && v.blocked.includes("127.0.0.1:9")), "the connect-src violation");
  });

  test("the page is a secure context with Web Crypto", async () => {
    const digest = await app.executeAsync<string>(
      `const done = arguments[0];
       if (!window.isSecureContext) return done("not secure");
       crypto.subtle.digest("SHA-256", new TextEncoder().encode("abc"))
         .then((d) => done(Array.from(new Uint8Array(d)).slice(0, 4).map((b) => b.toString(16).padStart(2, "0")).join("")), (e) => done(String(e)));`,
    );
    expect(digest).toBe("ba7816bf");
  });
});

test("the page may capture the microphone", async () => {
  const tracks = await app.executeAsync<string>(
    `const done = arguments[0];
     navigator.mediaDevices.getUserMedia({ audio: true }).then(
       (stream) => { const kinds = stream.getTracks().map((t) => t.kind).join(","); stream.getTracks().forEach((t) => t.stop()); done(kinds); },
       (e) => done(e.name));`,
  );
  expect(tracks).toBe("audio");
});

describe("leaving the app", () => {
  test("web and mail links the user follows open in the system browser; the page stays", async () => {
    // Real clicks through the driver: only a user's gesture may send a URL out of the app.
    await app.execute(
      `const box = document.createElement("div");
       box.id = "follow-box";
       box.style.cssText = "position:fixed;top:0;left:0;z-index:99999;background:#fff;display:flex;gap:8px;padding:8px";
       box.innerHTML = '<a id="follow-same" href="https://example.com/followed-link">same</a>' +
         '<a id="follow-blank" href="https://example.com/new-tab" target="_blank">blank</a>' +
         '<button id="follow-open" type="button">open</button>';
       document.body.appendChild(box);
       document.getElementById("follow-open").addEventListener("click", () => { window.__opened = window.open("mailto:someone@example.com"); });`,
    );
    await app.click("#follow-same");
    await waitFor(() => openedUrls().includes("https://example.com/followed-link"), "the followed link");
    await app.click("#follow-blank");
    await app.click("#follow-open");
    await waitFor(() => {
      const urls = openedUrls();
      return ["https://example.com/followed-link", "https://example.com/new-tab", "mailto:someone@example.com"].every((u) => urls.includes(u));
    }, "the stub browser to get all three URLs");
    expect(await app.execute("return window.__opened")).toBeNull();
    expect(await app.execute("return location.href")).toBe("quelvo-app://localhost/index.html");
    await app.execute(`document.getElementById("follow-box").remove()`);
  });

  test("a click or a key press opens one page, however many window.open calls its handler makes", async () => {
    await app.execute(
      `const box = document.createElement("div");
       box.id = "burst-box";
       box.style.cssText = "position:fixed;top:0;left:0;z-index:99999;background:#fff;display:flex;gap:8px;padding:8px";
       box.innerHTML = '<button id="burst-click" type="button">five</button><input id="burst-key" aria-label="keys">';
       document.body.appendChild(box);
       window.__burst = 0;
       // Between the calls the page tries to pass for a new gesture: an event of its own, and a
       // message to the native side's gesture watcher (which page scripts cannot reach).
       const forge = () => {
         document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }));
         document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
         try { window.webkit.messageHandlers.quelvoGesture.postMessage(0); } catch {}
       };
       const burst = (name) => { window.__burst++; for (let n = 1; n <= 5; n++) { forge(); window.open("https://example.com/" + name + "-" + window.__burst + "-" + n); } };
       document.getElementById("burst-click").addEventListener("click", () => burst("click"));
       document.getElementById("burst-key").addEventListener("keydown", () => burst("key"));`,
    );
    const before = openedUrls().length;
    await app.click("#burst-click");
    await app.click("#burst-click");
    await app.type("#burst-key", "k");
    // A window.open with no gesture behind it still opens nothing.
    await app.execute(`window.open("https://example.com/scripted-after")`);
    const expected = ["https://example.com/click-1-1", "https://example.com/click-2-1", "https://example.com/key-3-1"];
    await waitFor(() => expected.every((u) => openedUrls().includes(u)), "one URL for each gesture");
    await sleep(1000);
    expect(openedUrls().slice(before)).toEqual(expected);
    expect(app.stderr()).toContain("refused window.open https://example.com/click-1-2");
    expect(await app.execute("return location.href")).toBe("quelvo-app://localhost/index.html");
    await app.execute(`document.getElementById("burst-box").remove()`);
  });

  // Every way out draws on one allowance: whatever a click's handler tries, one URL leaves.
  test.each([
    [
      "three a.click() on target=_blank links",
      `for (const n of [1, 2, 3]) { const a = document.createElement("a"); a.href = u(n); a.target = "_blank"; document.body.appendChild(a); a.click(); a.remove(); }`,
    ],
    [
      "window.open, a scripted link click and a location change",
      `window.open(u(1)); const a = document.createElement("a"); a.href = u(2); document.body.appendChild(a); a.click(); a.remove(); location.href = u(3);`,
    ],
    [
      "the shell's open twice",
      `window.__oneClickReplies = [1, 2].map((n) => window.__QUELVO_IPC__.invoke("plugin:shell|open", { path: u(n) }).then(() => "opened", (e) => String(e)));`,
    ],
  ])("one click whose handler tries %s sends one URL out", async (name, body) => {
    const tag = `one-click-${name.split(" ").slice(-2).join("-").replace(/[^a-z-]/g, "")}`;
    await app.execute(
      `const tag = arguments[0];
       document.getElementById("one-click")?.remove();
       const button = document.createElement("button");
       button.id = "one-click";
       button.type = "button";
       button.textContent = "one click";
       button.style.cssText = "position:fixed;top:0;left:0;z-index:99999";
       const u = (n) => "https://example.com/" + tag + "-" + n;
       button.addEventListener("click", () => { ${body} });
       document.body.appendChild(button);`,
      tag,
    );
    const before = openedUrls().length;
    await app.click("#one-click");
    const first = `https://example.com/${tag}-1`;
    await waitFor(() => openedUrls().includes(first), "the first URL");
    await sleep(1000);
    expect(openedUrls().slice(before)).toEqual([first]);
    if (name.includes("shell")) {
      const replies = await app.executeAsync<string[]>(`Promise.all(window.__oneClickReplies).then(arguments[0])`);
      expect(replies).toEqual(["opened", "shell:open: one page may be opened per click or key press"]);
    }
    expect(await app.execute("return location.href")).toBe("quelvo-app://localhost/index.html");
    await app.execute(`document.getElementById("one-click").remove()`);
  });

  test("a click or a typed letter lets nothing out once a few seconds have passed; a fresh click does", async () => {
    await app.execute(
      `const input = document.createElement("input");
       input.id = "late-key";
       input.setAttribute("aria-label", "keys");
       input.style.cssText = "position:fixed;top:40px;left:0;z-index:99999";
       document.body.appendChild(input);`,
    );
    const before = openedUrls().length;
    await userGesture(app);
    await app.type("#late-key", "k");
    await app.execute(`document.getElementById("late-key").remove()`);
    await sleep(6000);
    expect(await invokeInPage(app, "plugin:shell|open", { path: "https://example.com/late-shell" })).toEqual({
      ok: false,
      error: "shell:open: one page may be opened per click or key press",
    });
    await app.execute(`window.open("https://example.com/late-open")`);
    await userGesture(app);
    expect(await invokeInPage(app, "plugin:shell|open", { path: "https://example.com/fresh-shell" })).toEqual({ ok: true, value: null });
    await waitFor(() => openedUrls().includes("https://example.com/fresh-shell"), "the URL of the fresh click");
    await sleep(500);
    expect(openedUrls().slice(before)).toEqual(["https://example.com/fresh-shell"]);
  });

  test("links of other schemes go nowhere", async () => {
    const before = openedUrls().length;
    await app.execute(
      `for (const href of ["ftp://example.com/x", "file:///etc/hostname", "quelvo://auth/callback?code=x"]) {
         const a = document.createElement("a"); a.href = href; document.body.appendChild(a); a.click();
       }`,
    );
    await sleep(1000);
    expect(openedUrls().slice(before)).toEqual([]);
    expect(await app.execute("return location.href")).toBe("quelvo-app://localhost/index.html");
  });
});

test("framework operations refuse malformed arguments and the program carries on", async () => {
  for (const [cmd, args] of [
    ["plugin:event|listen", { event: 5, handler: 1 }],
    ["plugin:event|listen", { event: "x" }],
    ["plugin:event|unlisten", { eventId: "one" }],
    ["plugin:event|emit_to", { event: "x", target: 7 }],
    ["plugin:webview|create-webview-window", { options: { label: 5 } }],
    ["plugin:webview|create-webview-window", { options: "viewer" }],
  ] as const) {
    const reply = await invokeInPage(app, cmd, args);
    expect(reply.ok, `${cmd} ${JSON.stringify(args)}`).toBe(false);
    expect(typeof reply.error).toBe("string");
  }
  expect(await invokeInPage(app, "plugin:event|emit", { event: "still-alive", payload: 1 })).toEqual({ ok: true, value: null });
});

describe("extra windows", () => {
  test("open on app-origin URLs with their own size; other URLs and taken labels are refused", async () => {
    const options = { label: "viewer-e2e", url: "/?viewer=notes%2Fa.md", title: "a.md", width: 900, height: 1000 };
    expect(await invokeInPage(app, "plugin:webview|create-webview-window", { options })).toEqual({ ok: true, value: null });
    const info = await waitFor(() => {
      try {
        const text = execFileSync("xwininfo", ["-name", "a.md"], { encoding: "utf8" });
        return /Map State: IsViewable/.test(text) ? text : undefined;
      } catch {
        return undefined;
      }
    }, "the viewer window");
    expect(info).toMatch(/Width: 900\b/);
    expect(info).toMatch(/Height: 1000\b/);

    const again = await invokeInPage(app, "plugin:webview|create-webview-window", { options });
    expect(again).toMatchObject({ ok: false, error: expect.stringMatching(/already exists/) });
    for (const url of ["https://example.com/", "file:///etc/hostname", "//example.com/x"]) {
      const refused = await invokeInPage(app, "plugin:webview|create-webview-window", { options: { label: "viewer-x", url } });
      expect(refused, url).toMatchObject({ ok: false, error: expect.stringMatching(/only app-origin URLs/) });
    }
  });
});
