// A later start while "main" is minimised changes nothing on screen: the window stays minimised.
// Minimising needs a window manager, so this suite runs a small one (twm) for its own window.
import { execFileSync, spawn } from "node:child_process";
import { expect, test } from "vitest";
import { exePath, invokeInPage, runCopy, sleep, startApp, testMarkers, waitFor } from "./desktop";

function wmState(title: string): string {
  const id = /Window id: (0x[0-9a-f]+)/.exec(execFileSync("xwininfo", ["-name", title], { encoding: "utf8" }))?.[1];
  if (!id) return "";
  return execFileSync("xprop", ["-id", id, "WM_STATE"], { encoding: "utf8" });
}

test("stays minimised and gets no focus", async () => {
  const app = await startApp();
  const wm = spawn("twm", [], { stdio: "ignore" });
  try {
    await sleep(500); // twm takes over the existing window
    expect(await invokeInPage(app, "plugin:window|minimize", { label: "main" })).toEqual({ ok: true, value: null });
    await waitFor(() => /Iconic/.test(wmState("qUELVo Desktop")), "main to be minimised");

    const before = testMarkers(app.stderr()).length;
    expect((await runCopy(["while-minimised"])).code).toBe(0);
    const markers = await waitFor(() => {
      const m = testMarkers(app.stderr()).slice(before);
      return m.some((line) => line.startsWith("focus main")) ? m : undefined;
    }, "the focus request");
    expect(markers).toContain(`emit deep-link-args ${JSON.stringify([exePath, "while-minimised"])}`);
    expect(markers.filter((m) => m.startsWith("focus main"))).toEqual(["focus main visible=1 minimised=1"]);
    await sleep(500);
    expect(wmState("qUELVo Desktop")).toMatch(/Iconic/);
  } finally {
    wm.kill("SIGTERM");
    await app.close();
  }
});
