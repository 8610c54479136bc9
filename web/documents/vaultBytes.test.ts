import { afterEach, describe, expect, it, vi } from "vitest";

const apiGetRaw = vi.fn();
vi.mock("../core/api", () => ({ apiGetRaw }));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  apiGetRaw.mockReset();
});

describe("vault byte loading", () => {
  it("reads the file from the page's origin with cookies only by default", async () => {
    const fetchMock = vi.fn(async () => new Response(new Uint8Array([1, 2, 3])));
    vi.stubGlobal("fetch", fetchMock);
    const { loadVaultBytes } = await import("./vaultBytes");
    const bytes = await loadVaultBytes("docs/a b.pdf");
    expect([...new Uint8Array(bytes)]).toEqual([1, 2, 3]);
    expect(fetchMock).toHaveBeenCalledWith("/api/mobile/vault/file?path=docs%2Fa%20b.pdf", { method: "GET", credentials: "include" });
  });

  it("fails with the status and the path", async () => {
    vi.stubGlobal("fetch", async () => new Response("no", { status: 404, statusText: "Not Found" }));
    const { fetchVaultBytes } = await import("./vaultBytes");
    await expect(fetchVaultBytes("x.md")).rejects.toThrow("vault fetch failed (404 Not Found) for x.md");
  });

  it("installs the API-client loader once and lets a set loader replace it", async () => {
    apiGetRaw.mockResolvedValue(new Response(new Uint8Array([9])));
    const mod = await import("./vaultBytes");
    mod.installVaultByteLoader();
    expect([...new Uint8Array(await mod.loadVaultBytes("n/a.md"))]).toEqual([9]);
    expect(apiGetRaw).toHaveBeenCalledWith("/api/mobile/vault/file?path=n%2Fa.md");
    mod.setVaultByteLoader(async () => new Uint8Array([7]).buffer);
    mod.installVaultByteLoader();
    expect([...new Uint8Array(await mod.loadVaultBytes("n/a.md"))]).toEqual([7]);
  });
});
