// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { emitTo, listen, once } from "./event";
import { installBridge } from "./fakeBridge";
import { WebviewWindow } from "./window";

beforeEach(() => {
  delete (window as { __QUELVO_IPC__?: unknown }).__QUELVO_IPC__;
});
afterEach(() => vi.restoreAllMocks());

describe("listen", () => {
  test("registers a callback, delivers every event to it, and unlistens with the native id", async () => {
    const bridge = installBridge((cmd) => (cmd === "plugin:event|listen" ? 42 : null));
    const seen: unknown[] = [];
    const stop = await listen<string[]>("deep-link://new-url", (e) => seen.push(e.payload));
    const [[cmd, args]] = bridge.calls;
    expect(cmd).toBe("plugin:event|listen");
    expect(args.event).toBe("deep-link://new-url");
    const handler = args.handler as number;

    bridge.deliver(handler, "deep-link://new-url", ["quelvo://a"]);
    bridge.deliver(handler, "deep-link://new-url", ["quelvo://b"]);
    expect(seen).toEqual([["quelvo://a"], ["quelvo://b"]]);

    stop();
    stop(); // a second call changes nothing
    expect(bridge.calls.slice(1)).toEqual([["plugin:event|unlisten", { event: "deep-link://new-url", eventId: 42 }]]);
    expect(bridge.callbacks.has(handler)).toBe(false);
  });

  test("once stops after the first delivery", async () => {
    const bridge = installBridge((cmd) => (cmd === "plugin:event|listen" ? 5 : null));
    const seen: unknown[] = [];
    await once("x", (e) => seen.push(e.payload));
    const handler = bridge.calls[0][1].handler as number;
    bridge.deliver(handler, "x", 1);
    bridge.deliver(handler, "x", 2);
    expect(seen).toEqual([1]);
    expect(bridge.calls.map(([c]) => c)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });

  test("once unlistens even when its event arrives before the listen reply", async () => {
    const seen: unknown[] = [];
    const bridge = installBridge((cmd, args) => {
      if (cmd !== "plugin:event|listen") return null;
      bridge.deliver(args.handler as number, "x", 1);
      return 9;
    });
    await once("x", (e) => seen.push(e.payload));
    expect(seen).toEqual([1]);
    expect(bridge.calls[1]).toEqual(["plugin:event|unlisten", { event: "x", eventId: 9 }]);
  });

  test("a refused listen rejects with the shell's text and leaves no callback behind", async () => {
    const bridge = installBridge(() => new Error("event:listen not allowed"));
    await expect(listen("x", () => undefined)).rejects.toBe("event:listen not allowed");
    expect(bridge.callbacks.size).toBe(0);
  });

  test("without the shell's bridge it fails clearly", async () => {
    await expect(listen("x", () => undefined)).rejects.toThrow(/bridge is not available/);
  });
});

test("emitTo and WebviewWindow send the operation names and arguments the shell expects", async () => {
  const bridge = installBridge((cmd) => (cmd.includes("create") ? new Error("only app-origin URLs") : null));
  await emitTo("viewer-1", "ping", { n: 1 });
  const w = new WebviewWindow("viewer-1", { url: "/?viewer=a.md", title: "a.md", width: 900, height: 1000 });
  await expect(w.created).rejects.toBe("only app-origin URLs");
  expect(bridge.calls).toEqual([
    ["plugin:event|emit_to", { target: "viewer-1", event: "ping", payload: { n: 1 } }],
    [
      "plugin:webview|create-webview-window",
      { options: { url: "/?viewer=a.md", title: "a.md", width: 900, height: 1000, label: "viewer-1" } },
    ],
  ]);
});

test("onNewUrls hands over the URL list of each new-URL event", async () => {
  const { onNewUrls } = await import("./deepLink");
  const bridge = installBridge(() => 1);
  const seen: string[][] = [];
  await onNewUrls((urls) => seen.push(urls));
  const [[, args]] = bridge.calls;
  expect(args.event).toBe("deep-link://new-url");
  bridge.deliver(args.handler as number, "deep-link://new-url", ["quelvo://auth/callback?code=1", 3]);
  bridge.deliver(args.handler as number, "deep-link://new-url", "not a list");
  expect(seen).toEqual([["quelvo://auth/callback?code=1"]]);
});

describe("native replies", () => {
  test.each([
    [["quelvo://a", 5, null, "quelvo://b"], ["quelvo://a", "quelvo://b"]],
    [[], []],
    [null, null],
    ["quelvo://a", null],
  ])("start URLs from %j", async (reply, expected) => {
    const { urlsFromReply } = await import("./deepLink");
    expect(urlsFromReply(reply)).toEqual(expected);
  });

  test.each([[0, true], [42, true], [-1, false], [1.5, false], ["4", false], [null, false]])("listener id %j accepted: %s", async (reply, ok) => {
    const { listenerIdFromReply } = await import("./event");
    if (ok) expect(listenerIdFromReply(reply)).toBe(reply);
    else expect(() => listenerIdFromReply(reply)).toThrow("no listener id");
  });
});
