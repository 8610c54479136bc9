// A later start after the window "main" was closed while another window keeps the program running.
import { execFileSync } from "node:child_process";
import { expect, test } from "vitest";
import { exePath, invokeInPage, runCopy, sleep, startApp, testMarkers, waitFor } from "./desktop";

function windowExists(title: string): boolean {
  try {
    execFileSync("xwininfo", ["-name", title], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

test("announces the arguments and focuses no window", async () => {
  const app = await startApp();
  try {
    const options = { label: "viewer-keep", url: "/?viewer=kept.md", title: "kept.md", width: 900, height: 1000 };
    expect(await invokeInPage(app, "plugin:webview|create-webview-window", { options })).toEqual({ ok: true, value: null });
    await waitFor(() => windowExists("kept.md"), "the viewer window");

    // Closed after the script has answered: the session is attached to the window that closes.
    await app.execute(`setTimeout(() => window.__QUELVO_IPC__.invoke("plugin:window|close", { label: "main" }).catch(() => {}), 50); return true`);
    await waitFor(() => !windowExists("qUELVo Desktop"), "main to close");
    expect(windowExists("kept.md")).toBe(true);

    const before = testMarkers(app.stderr()).length;
    expect((await runCopy(["after-close"])).code).toBe(0);
    const expected = `emit deep-link-args ${JSON.stringify([exePath, "after-close"])}`;
    await waitFor(() => testMarkers(app.stderr()).slice(before).includes(expected), "deep-link-args");
    await sleep(500);
    expect(testMarkers(app.stderr()).slice(before).filter((m) => m.startsWith("focus"))).toEqual([]);
  } finally {
    await app.close();
  }
});
