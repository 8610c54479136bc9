// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const deps = vi.hoisted(() => ({
  token: vi.fn<() => Promise<string | null>>(),
  loadOrgs: vi.fn<() => Promise<string | void>>(async () => "loaded"),
  refresh: vi.fn<() => Promise<string>>(),
  startReplay: vi.fn(),
}));
vi.mock("./tokens", () => ({ getAccessToken: deps.token, refreshTokens: deps.refresh }));
vi.mock("./orgs", () => ({ loadOrgs: deps.loadOrgs }));
vi.mock("./outboxReplay", () => ({ startOutboxReplay: deps.startReplay }));

import { loginError } from "./loginState";
import { authState, checkSession, probeCookieSession, SIGN_IN_ENDED_TEXT } from "./session";

describe("session check", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  beforeEach(() => {
    authState.value = "booting";
    localStorage.clear();
    deps.token.mockReset();
    deps.loadOrgs.mockReset();
    deps.loadOrgs.mockResolvedValue("loaded");
    deps.refresh.mockReset();
    loginError.value = null;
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

  // The service answers the organisation request of the check; a 401 for a token the page still
  // takes for valid gets one refresh, and the login screen when that does not help.
  it.each([
    ["the organisations load", ["loaded"], null, "authed", 0],
    ["the service cannot be reached", ["failed"], null, "authed", 0],
    ["a 401, then a refresh that works", ["unauthorized", "loaded"], "ok", "authed", 1],
    ["a 401, then a refused refresh", ["unauthorized"], "fail", "anon", 1],
    ["a 401 again after the refresh", ["unauthorized", "unauthorized"], "ok", "anon", 1],
  ] as const)("with a token, when %s, it ends %s", async (_case, loads, refresh, expected, refreshes) => {
    deps.token.mockResolvedValue("tok");
    for (const outcome of loads) deps.loadOrgs.mockResolvedValueOnce(outcome);
    if (refresh === "ok") deps.refresh.mockResolvedValue("tok2");
    if (refresh === "fail") deps.refresh.mockRejectedValue(new Error("refresh failed: 400"));
    await checkSession();
    expect(authState.value).toBe(expected);
    expect(deps.refresh).toHaveBeenCalledTimes(refreshes);
    expect(deps.loadOrgs).toHaveBeenCalledTimes(loads.length);
    expect(loginError.value).toBe(expected === "anon" ? SIGN_IN_ENDED_TEXT : null);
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
