import { afterEach, describe, expect, it, vi } from "vitest";
import { isMobileContainer, recognizeInContainer, type ContainerSpeechPlugin } from "./container";

function plugin(overrides: Partial<ContainerSpeechPlugin> = {}): ContainerSpeechPlugin {
  return {
    available: async () => ({ available: true }),
    checkPermissions: async () => ({ speechRecognition: "granted" }),
    requestPermissions: async () => ({ speechRecognition: "denied" }),
    start: async () => ({ matches: ["what is due today", "what is new today"] }),
    ...overrides,
  };
}

describe("recognizeInContainer", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["the best match", plugin(), { text: "what is due today" }],
    ["no matches", plugin({ start: async () => ({ matches: [] }) }), { text: "" }],
    ["limited permission counts as granted", plugin({ checkPermissions: async () => ({ speechRecognition: "limited" }) }), { text: "what is due today" }],
    [
      "granted on request",
      plugin({ checkPermissions: async () => ({ speechRecognition: "prompt" }), requestPermissions: async () => ({ speechRecognition: "granted" }) }),
      { text: "what is due today" },
    ],
    ["refused", plugin({ checkPermissions: async () => ({ speechRecognition: "denied" }) }), { denied: true }],
    ["request fails", plugin({ checkPermissions: async () => ({}), requestPermissions: () => Promise.reject(new Error("x")) }), { denied: true }],
    ["recogniser not available", plugin({ available: async () => ({ available: false }) }), { unavailable: true }],
    ["availability check fails", plugin({ available: () => Promise.reject(new Error("Method not implemented on web.")) }), { unavailable: true }],
    ["start fails", plugin({ start: () => Promise.reject(new Error("busy")) }), {}],
  ])("%s", async (_, p, expected) => {
    expect(await recognizeInContainer(async () => p)).toEqual(expected);
  });

  it("answers unavailable when the container has no speech plugin", async () => {
    expect(await recognizeInContainer(async () => null)).toEqual({ unavailable: true });
  });

  it("resolves to an empty result outside the container (desktop window, plain browser)", async () => {
    vi.stubGlobal("Capacitor", undefined);
    expect(await recognizeInContainer()).toEqual({});
    expect(isMobileContainer()).toBe(false);
  });

  it.each([
    ["native platform", { isNativePlatform: () => true }, true],
    ["web platform", { isNativePlatform: () => false }, false],
    ["throwing", { isNativePlatform: () => { throw new Error("x"); } }, false],
  ])("isMobileContainer: %s", (_, container, expected) => {
    vi.stubGlobal("Capacitor", container);
    expect(isMobileContainer()).toBe(expected);
  });
});
