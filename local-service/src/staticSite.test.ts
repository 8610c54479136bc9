import { afterAll, describe, expect, it } from "vitest";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { serveStatic } from "./staticSite";

const parent = mkdtempSync(join(tmpdir(), "quelvo-dist-"));
const dist = join(parent, "dist");
mkdirSync(join(dist, "assets"), { recursive: true });
writeFileSync(join(dist, "index.html"), "<!doctype html><title>app</title>");
writeFileSync(join(dist, "assets", "main-abc.js"), "console.log(1)");
writeFileSync(join(parent, "secret-beside-dist.txt"), "secret");
afterAll(() => {
  rmSync(parent, { recursive: true, force: true });
});

describe("hosted web app files", () => {
  it("serves assets with their type and index.html for app routes", () => {
    const asset = serveStatic(dist, "/assets/main-abc.js");
    expect(asset.headers["Content-Type"]).toBe("text/javascript; charset=utf-8");
    expect(asset.headers["Cache-Control"]).toContain("immutable");
    expect(serveStatic(dist, "/files/anything").body.toString()).toContain("<title>app</title>");
  });

  it.each(["/../secret-beside-dist.txt", "/..%2Fsecret-beside-dist.txt", "/assets/..%2F..%2Fsecret-beside-dist.txt"])(
    "never serves files outside the app folder: %s",
    (path) => {
      expect(serveStatic(dist, path).body.toString()).toContain("<title>app</title>");
    },
  );

  it("says what to do when the app is not built", () => {
    const reply = serveStatic(join(dist, "missing"), "/");
    expect(reply.status).toBe(503);
    expect(reply.body.toString()).toContain("make build");
  });
});
