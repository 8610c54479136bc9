// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const deps = vi.hoisted(() => ({
  token: vi.fn<() => Promise<string | null>>(),
  loadOrgs: vi.fn<() => Promise<void>>(async () => undefined),
  startReplay: vi.fn(),
}));
vi.mock("./tokens", () => ({ getAccessToken: deps.token }));
vi.mock("./orgs", () => ({ loadOrgs: deps.loadOrgs }));
vi.mock("./outboxReplay", () => ({ startOutboxReplay: deps.startReplay }));

import { authState, checkSession, probeCookieSession } from "./session";

describe("session check", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  beforeEach(() => {
    authState.value = "booting";
    localStorage.clear();
    deps.token.mockReset();
    deps.loadOrgs.mockClear();
    fetchMock = vi.fn<typeof fetch>();
    vi.stubGlobal("fetch", fetchMock);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (window as { __QUELVO_IPC__?: unknown }).__QUELVO_IPC__;
  });

  it("is authed with a token, after loading the organisations, without asking the server", async () => {
    deps.token.mockResolvedValue("tok");
    await checkSession();
    expect(authState.value).toBe("authed");
    expect(deps.loadOrgs).toHaveBeenCalledTimes(1);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(deps.startReplay).toHaveBeenCalled();
  });

  it("inside the desktop shell without a token is anon and sends no request", async () => {
    (window as { __QUELVO_IPC__?: unknown }).__QUELVO_IPC__ = { invoke: vi.fn() };
    deps.token.mockResolvedValue(null);
    await checkSession();
    expect(authState.value).toBe("anon");
    expect(fetchMock).not.toHaveBeenCalled();
    expect(deps.loadOrgs).not.toHaveBeenCalled();
  });

  it.each([
    ["a cookie session", () => fetchMock.mockResolvedValue(new Response("{}", { status: 200 })), "authed", 1],
    ["a refused cookie", () => fetchMock.mockResolvedValue(new Response("", { status: 401 })), "anon", 0],
    ["a network failure", () => fetchMock.mockRejectedValue(new TypeError("Failed to fetch")), "anon", 0],
  ])("in a browser without a token, %s gives %s", async (_name, arrange, expected, loads) => {
    deps.token.mockResolvedValue(null);
    arrange();
    await checkSession();
    expect(authState.value).toBe(expected);
    expect(deps.loadOrgs).toHaveBeenCalledTimes(loads);
  });

  it("probes with cookies only against the pinned base", async () => {
    localStorage.setItem("quelvo.api.base", "http://m.localhost:8787");
    fetchMock.mockResolvedValue(new Response("{}", { status: 200 }));
    expect(await probeCookieSession()).toBe(true);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("http://m.localhost:8787/api/mobile/me");
    expect(init).toEqual({ credentials: "include", headers: { Accept: "application/json" }, cache: "no-store" });
  });

  it("sets anon on an unexpected failure", async () => {
    deps.token.mockRejectedValue(new Error("boom"));
    await checkSession();
    expect(authState.value).toBe("anon");
  });

  it("lets the check started last decide when two overlap", async () => {
    let releaseFirst!: (t: string | null) => void;
    deps.token
      .mockImplementationOnce(() => new Promise((resolve) => (releaseFirst = resolve)))
      .mockResolvedValueOnce("tok");
    (window as { __QUELVO_IPC__?: unknown }).__QUELVO_IPC__ = { invoke: vi.fn() };
    const first = checkSession();
    await checkSession();
    expect(authState.value).toBe("authed");
    releaseFirst(null); // the older check ends last and finds no token
    await first;
    expect(authState.value).toBe("authed");
  });
});
