// The access grant through the real bridge: every granted operation passes in "main", other
// operations are refused naming their key, a viewer window gets no operation at all while the
// application's own commands keep working, and a frame of another origin gets nothing.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { invokeInPage, openedUrls, startApp, type RunningApp } from "./desktop";
import { commandOf, grantedKeys, harmlessArgs, invokeAllIn, openAppWindow } from "./commands-support";

const notAllowed = (key: string) => `${key} not allowed: the access grant of this window and origin does not include it`;

let app: RunningApp;

beforeAll(async () => {
  app = await startApp();
});

afterAll(async () => {
  await app?.close();
});

describe("in the window main", () => {
  test("all 138 granted operations pass the check", async () => {
    expect(grantedKeys).toHaveLength(138);
    const outcomes = await invokeAllIn(app, "main", grantedKeys.map((key) => [commandOf(key), harmlessArgs(key)]));
    const refused = grantedKeys.filter((_, i) => !outcomes[i].ok && String(outcomes[i].error).includes("not allowed"));
    expect(refused).toEqual([]);
  });

  test("operations outside the grant are refused with their full key", async () => {
    const keys = [
      "dialog:message",
      "dialog:ask",
      "shell:execute",
      "shell:spawn",
      "shell:kill",
      "deep-link:register",
      "window:set-title",
      "window:set-size",
      "webview:create-webview",
      "fs:write-text-file",
      "fs:remove",
    ];
    const outcomes = await invokeAllIn(app, "main", keys.map((key) => [commandOf(key), {}]));
    expect(outcomes).toEqual(keys.map((key) => ({ ok: false, error: notAllowed(key) })));
  });

  test("a script without the bridge's key is refused, even in main", async () => {
    const outcome = await app.executeAsync<unknown>(
      `const done = arguments[0];
       const handler = window.webkit.messageHandlers.quelvo;
       // The bridge's own wire form ("key", "command" and the JSON arguments on three lines) with a guessed key.
       handler.postMessage(["0".repeat(32), "kv_set", JSON.stringify({ key: "e2e.forged", value: "x" })].join("\\n"))
         .then((r) => done({ answered: r }), (e) => done({ error: String(e) }));`,
    );
    expect(JSON.stringify(outcome)).toMatch(/not allowed/);
    expect(await invokeInPage(app, "kv_get", { key: "e2e.forged" })).toEqual({ ok: true, value: null });
  });
});

describe("in a viewer window", () => {
  test("every operation is refused while the application's commands work", async () => {
    await openAppWindow(app, "viewer-e2e");
    const outcomes = await invokeAllIn(app, "viewer-e2e", grantedKeys.map((key) => [commandOf(key), harmlessArgs(key)]));
    expect(outcomes).toEqual(grantedKeys.map((key) => ({ ok: false, error: notAllowed(key) })));

    const commands = await invokeAllIn(app, "viewer-e2e", [
      ["kv_set", { key: "e2e.viewer", value: "from viewer" }],
      ["kv_get", { key: "e2e.viewer" }],
      ["platform_info", {}],
      ["kv_delete", { key: "e2e.viewer" }],
      ["kv_get", { key: "e2e.viewer" }],
    ]);
    expect(commands).toEqual([
      { ok: true, value: null },
      { ok: true, value: "from viewer" },
      { ok: true, value: { os: "linux", arch: "x86_64", family: "unix" } },
      { ok: true, value: null },
      { ok: true, value: null },
    ]);
  });
});

describe("a frame of another origin", () => {
  test("has no bridge, and posting to the native side gets nothing done", async () => {
    const before = openedUrls().length;
    await app.executeAsync(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       frame.id = "e2e-foreign";
       frame.onload = () => done(null);
       frame.src = "data:text/html,<p>foreign</p>";
       document.body.appendChild(frame);`,
    );
    await app.switchToFrame(0);
    try {
      const seen = await app.executeAsync<{ origin: string; bridge: string; outcomes: unknown[] }>(
        `const done = arguments[0];
         const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelvo;
         const post = (cmd, args) => handler
           ? handler.postMessage(["f".repeat(32), cmd, JSON.stringify(args)].join("\\n")).then((r) => ({ answered: r }), (e) => ({ error: String(e) }))
           : Promise.resolve({ error: "no message handler" });
         Promise.all([
           post("kv_set", { key: "e2e.foreign", value: "x" }),
           post("plugin:shell|open", { path: "https://example.com/from-foreign-frame" }),
           post("platform_info", {}),
         ]).then((outcomes) => done({ origin: window.origin, bridge: typeof window.__QUELVO_IPC__, outcomes }));`,
      );
      expect(seen.origin).toBe("null");
      expect(seen.bridge).toBe("undefined");
      // The message handler is reachable from the frame; the sender check refuses each request.
      const replies = seen.outcomes.map((o) => JSON.parse(String((o as { answered?: string }).answered)) as { ok: boolean; error: string });
      expect(replies.map((r) => r.ok)).toEqual([false, false, false]);
      for (const reply of replies) expect(reply.error).toMatch(/ not allowed/);
    } finally {
      await app.switchToFrame(null);
    }
    expect(await invokeInPage(app, "kv_get", { key: "e2e.foreign" })).toEqual({ ok: true, value: null });
    expect(openedUrls().slice(before)).toEqual([]);
  });
});
