// Office documents in the desktop window: a presentation opened in the viewer is converted by
// the local office suite through the shell's own commands, not by the hosted page's endpoint,
// and shows as PDF pages; the PDF lands in the content-addressed cache.
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { invokeInPage, waitFor } from "./desktop";
import { PROFILE_PORT, startSignedInApp } from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

describe("office conversion in the desktop window", () => {
  test("a presentation opened from Files renders as PDF pages converted on this machine", async () => {
    const app = await startSignedInApp(service);
    try {
      await app.execute(`location.hash = "#/files?path=docs/atlas-pitch.pptx"`);
      await waitFor(
        () =>
          app.execute<boolean | string>(
            `const error = document.querySelector(".viewer-state-error");
             if (error) return "error: " + error.textContent;
             return !!document.querySelector(".viewer-host.is-ready .viewer-pdf-page canvas");`,
          ).then((shown) => {
            if (typeof shown === "string") throw new Error(shown);
            return shown;
          }),
        "the converted presentation's pages",
        180_000,
      );
      const pages = await app.execute<number>(`return document.querySelectorAll(".viewer-pdf-page").length`);
      expect(pages).toBe(3);

      // The PDF is in the shell's cache under the digest of the presentation's bytes.
      const cacheDir = await invokeInPage(app, "plugin:path|resolve-directory", { directory: "appCache" });
      expect(cacheDir.ok).toBe(true);
      const digest = createHash("sha256").update(readFileSync(join(service.vaultDir, "docs/atlas-pitch.pptx"))).digest("hex");
      const cached = join(String(cacheDir.value), "convert", `${digest}.pdf`);
      expect(existsSync(cached)).toBe(true);
      expect(readFileSync(cached).subarray(0, 5).toString()).toBe("%PDF-");
      expect(service.requests().filter((r) => r.path.includes("/convert"))).toEqual([]);
    } finally {
      await app.close();
    }
  });
});
