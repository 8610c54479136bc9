import { mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { startLocalService, type RunningService, type TokenReply } from "../testing";

const me = (svc: RunningService, access: string) =>
  svc.request("/api/mobile/me", { headers: { Authorization: `Bearer ${access}` } }).then((r) => r.status);

const refresh = async (svc: RunningService, token: string) => {
  const res = await svc.request("/oauth2/token", {
    host: "app",
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ grant_type: "refresh_token", refresh_token: token, client_id: "quelvo-mobile" }).toString(),
  });
  return { status: res.status, reply: res.status === 200 ? res.json<TokenReply>() : null };
};

/** Runs `body` against a service started on `grantsFile`, and stops it afterwards. */
async function withService<T>(grantsFile: string, body: (svc: RunningService) => Promise<T>): Promise<T> {
  const svc = await startLocalService({ eventGapMs: 0, grantsFile });
  try {
    return await body(svc);
  } finally {
    await svc.stop();
  }
}

describe("sign-ins kept across restarts", () => {
  it("a restarted service accepts its earlier tokens and still refuses a rotated-away refresh token", async () => {
    const file = join(mkdtempSync(join(tmpdir(), "quelvo-grants-")), "state", "grants.json");
    const { first, second } = await withService(file, async (svc) => {
      const first = svc.issueTokens();
      const rotated = await refresh(svc, first.refresh_token);
      expect(rotated.status).toBe(200);
      return { first, second: rotated.reply! };
    });
    expect(statSync(file).mode & 0o777).toBe(0o600);

    await withService(file, async (svc) => {
      expect(await me(svc, second.access_token)).toBe(200);
      expect(await me(svc, "qat_forged")).toBe(401);
      // The token rotated away before the restart comes back: the whole grant is withdrawn.
      expect((await refresh(svc, first.refresh_token)).status).toBe(400);
      expect(await me(svc, second.access_token)).toBe(401);
      expect((await refresh(svc, second.refresh_token)).status).toBe(400);
    });

    await withService(file, async (svc) => {
      // The withdrawal was kept as well; a new sign-in works as always.
      expect(await me(svc, second.access_token)).toBe(401);
      const fresh = svc.issueTokens();
      expect((await refresh(svc, fresh.refresh_token)).status).toBe(200);
    });
  }, 120_000);

  it.each([
    ["not JSON", "{ access: "],
    ["a foreign shape", JSON.stringify({ access: [["qat_x", { grantId: 1 }]], refresh: [], retired: [] })],
    ["an empty file", ""],
  ])("a grant file with %s starts the service without earlier sign-ins", async (_case, text) => {
    const file = join(mkdtempSync(join(tmpdir(), "quelvo-grants-")), "grants.json");
    writeFileSync(file, text);
    await withService(file, async (svc) => {
      expect(await me(svc, "qat_x")).toBe(401);
      const tokens = svc.issueTokens();
      expect(await me(svc, tokens.access_token)).toBe(200);
    });
    expect(JSON.parse(readFileSync(file, "utf8")).access).toHaveLength(1);
  }, 120_000);
});
