// Start-up: the window "main", its size limits, the start-up failure without a display, the
// start URL of a first start, and page data that survives a restart.
import { execFileSync, spawn } from "node:child_process";
import { describe, expect, test } from "vitest";
import { exePath, freshProfile, invokeInPage, runCopy, startApp, testMarkers, waitFor } from "./desktop";

function windowInfo(title: string): string {
  return execFileSync("xwininfo", ["-name", title], { encoding: "utf8" });
}

function windowProperties(title: string): string {
  const id = /Window id: (0x[0-9a-f]+)/.exec(windowInfo(title))?.[1];
  if (!id) throw new Error(`no window ${title}`);
  return execFileSync("xprop", ["-id", id], { encoding: "utf8" });
}

describe("the window main", () => {
  test("opens at 1360 x 900 with a 900 x 600 minimum and the window icon", async () => {
    const app = await startApp();
    try {
      const info = await waitFor(() => {
        const text = windowInfo("qUELVo Desktop");
        return /Map State: IsViewable/.test(text) ? text : undefined;
      }, "the mapped window");
      expect(info).toMatch(/Width: 1360\b/);
      expect(info).toMatch(/Height: 900\b/);
      const props = windowProperties("qUELVo Desktop");
      expect(props).toMatch(/program specified minimum size: 900 by 600/);
      expect(props).toMatch(/_NET_WM_ICON\(CARDINAL\)/);
      expect(await app.execute("return location.href")).toBe("quelvo-app://localhost/index.html");
    } finally {
      await app.close();
    }
  });

  test("a page finds the IPC bridge and the file hand-over, and no other framework global", async () => {
    const app = await startApp();
    try {
      const globals = await app.execute<string[]>(
        `const fresh = document.createElement("iframe");
         document.body.appendChild(fresh);
         const baseline = new Set(Object.getOwnPropertyNames(fresh.contentWindow));
         fresh.remove();
         return Object.getOwnPropertyNames(window).filter((n) => /quelvo|ipc|framework/i.test(n) && !baseline.has(n));`,
      );
      expect(globals.sort()).toEqual(["__QUELVO_FILE_BYTES__", "__QUELVO_IPC__", "__QUELVO_SEND_ARGUMENTS__"]);
    } finally {
      await app.close();
    }
  });
});

test("without a display the program stops with status 101 and the run error", async () => {
  const result = await runCopy([], { DISPLAY: undefined, WAYLAND_DISPLAY: undefined });
  expect(result.code).toBe(101);
  expect(result.stderr).toMatch(/^error while running qUELVo Desktop: .+/m);
});

test("without a session bus the program warns and runs as the only copy", async () => {
  const child = spawn(exePath, [], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/quelvo-no-bus" },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += String(d)));
  try {
    await waitFor(() => testMarkers(stderr).some((m) => m.startsWith("loaded main")), "the window to load");
    expect(stderr).toMatch(/warning: no D-Bus session bus .*running as the only copy/);
    expect(child.exitCode).toBeNull();
  } finally {
    child.kill("SIGTERM");
    await new Promise((resolve) => (child.exitCode !== null ? resolve(null) : child.once("exit", resolve)));
  }
});

test("a first start with one sign-in URL reports it as the start URL; other lists report none", async () => {
  const url = "quelvo://auth/callback?code=first&state=s";
  for (const [args, expected] of [
    [[url], [url]],
    [[url, "extra"], null],
    [[], null],
  ] as const) {
    const app = await startApp({ args: [...args] });
    try {
      expect(await invokeInPage(app, "plugin:deep-link|get-current")).toEqual({ ok: true, value: expected });
    } finally {
      await app.close();
    }
  }
});

test("localStorage and IndexedDB survive a restart with the same user data", async () => {
  const profile = freshProfile();
  const first = await startApp({ profile });
  try {
    await first.executeAsync(
      `const done = arguments[0];
       localStorage.setItem("quelvo.e2e.kept", "yes");
       const open = indexedDB.open("quelvo-e2e", 1);
       open.onupgradeneeded = () => open.result.createObjectStore("kv");
       open.onsuccess = () => {
         const tx = open.result.transaction("kv", "readwrite");
         tx.objectStore("kv").put("stored", "k");
         tx.oncomplete = () => { open.result.close(); done(null); };
       };
       open.onerror = () => done(String(open.error));`,
    );
  } finally {
    await first.close();
  }
  const second = await startApp({ profile });
  try {
    const kept = await second.executeAsync<[string | null, unknown]>(
      `const done = arguments[0];
       const local = localStorage.getItem("quelvo.e2e.kept");
       const open = indexedDB.open("quelvo-e2e", 1);
       open.onsuccess = () => {
         const req = open.result.transaction("kv").objectStore("kv").get("k");
         req.onsuccess = () => done([local, req.result]);
         req.onerror = () => done([local, String(req.error)]);
       };
       open.onerror = () => done([local, String(open.error)]);`,
    );
    expect(kept).toEqual(["yes", "stored"]);
  } finally {
    await second.close();
  }
  // A different user-data directory starts empty.
  const other = await startApp();
  try {
    expect(await other.execute("return localStorage.getItem('quelvo.e2e.kept')")).toBeNull();
  } finally {
    await other.close();
  }
});
