import { describe, expect, it } from "vitest";
import { checkVaultPath } from "./vaultPath";

describe("checkVaultPath", () => {
  it.each([
    ["notes/a.md", "notes/a.md"],
    ["notes//a.md", "notes/a.md"],
    ["./notes/./a.md", "notes/a.md"],
    ["", ""],
    ["notes/Interview notes — Café.md", "notes/Interview notes — Café.md"],
    ["a..b/c.md", "a..b/c.md"],
  ])("accepts %j as %j", (raw, normalised) => {
    expect(checkVaultPath(raw)).toEqual({ ok: true, path: normalised });
  });

  it.each(["../etc/passwd", "notes/../../x", "notes/..", "/etc/passwd", "//server/share", "notes\\..\\x", "C:/Windows", "a\u0000b", "notes/"])(
    "refuses %j",
    (raw) => {
      expect(checkVaultPath(raw).ok).toBe(false);
    },
  );

  it("accepts a trailing slash only for folders", () => {
    expect(checkVaultPath("notes/", { allowTrailingSlash: true })).toEqual({ ok: true, path: "notes" });
  });
});
