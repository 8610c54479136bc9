// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { hostKind, isDesktopShell, isMobileContainer, originOf } from "./host";

type TestWindow = Window & { __QUELVO_IPC__?: unknown; Capacitor?: unknown };
const win = window as TestWindow;

describe("originOf", () => {
  it.each([
    ["https", 443, "https://m.q.io"],
    ["https", 8443, "https://m.q.io:8443"],
    ["http", 80, "http://m.q.io"],
    ["http", 8787, "http://m.q.io:8787"],
    ["http", 443, "http://m.q.io:443"],
  ] as const)("%s on port %d", (scheme, port, expected) => {
    expect(originOf("m.q.io", { scheme, port })).toBe(expected);
  });
});

describe("host kind", () => {
  afterEach(() => {
    delete win.__QUELVO_IPC__;
    delete win.Capacitor;
  });

  const cases: Array<[string, Record<string, unknown>, string]> = [
    ["nothing injected", {}, "browser"],
    ["the shell's IPC bridge", { __QUELVO_IPC__: { invoke: () => Promise.resolve() } }, "desktop"],
    ["the bridge even beside a native container", { __QUELVO_IPC__: {}, Capacitor: { isNativePlatform: () => true } }, "desktop"],
    ["a native container", { Capacitor: { isNativePlatform: () => true } }, "container"],
    ["a container global on the web", { Capacitor: { isNativePlatform: () => false } }, "browser"],
    ["a container whose platform test throws", { Capacitor: { isNativePlatform: (): boolean => { throw new Error("x"); } } }, "browser"],
    ["a container global without the test", { Capacitor: {} }, "browser"],
  ];
  it.each(cases)("%s: %s", (_name, globals, expected) => {
    Object.assign(win, globals);
    expect(hostKind()).toBe(expected);
    expect(isDesktopShell()).toBe(expected === "desktop");
    if (expected !== "desktop") expect(isMobileContainer()).toBe(expected === "container");
  });
});
