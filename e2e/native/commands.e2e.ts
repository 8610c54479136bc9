// The application's own native commands, called from the page of the window "main" of the real
// executable: exact names, argument taking, the secret store on the session's keyring, the
// file-system scope that allow_file widens, and the shell plugin's "open".
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { openAppWindow } from "./commands-support";
import { SECRET_SERVICE } from "./signInState";
import { freshProfile, invokeInPage, openedUrls, scratchDir, startApp, userGesture, waitFor, type RunningApp } from "./desktop";

let app: RunningApp;
const profile = freshProfile();
const dataDir = join(profile.env.XDG_DATA_HOME, "io.quelvo.desktop");
const outsideDir = join(scratchDir, "outside-commands");

beforeAll(async () => {
  mkdirSync(join(dataDir, "notes"), { recursive: true });
  mkdirSync(outsideDir, { recursive: true });
  writeFileSync(join(dataDir, "notes", "a.md"), "# note\n");
  writeFileSync(join(outsideDir, "secret.txt"), "secret");
  writeFileSync(join(outsideDir, "x*[1].txt"), "literal");
  writeFileSync(join(outsideDir, "x1.txt"), "neighbour");
  symlinkSync(outsideDir, join(dataDir, "link-out"));
  app = await startApp({ profile });
});

afterAll(async () => {
  await app?.close();
});

/** What another client of the keyring sees for `key`, or null. */
function keyringLookup(key: string): string | null {
  try {
    return execFileSync("secret-tool", ["lookup", "service", SECRET_SERVICE, "username", key, "target", "default"], {
      encoding: "utf8",
    });
  } catch {
    return null;
  }
}

describe("command names and arguments", () => {
  test("platform_info resolves with exactly os, arch and family in that order", async () => {
    const text = await app.executeAsync<string>(
      `const done = arguments[0];
       window.__QUELVO_IPC__.invoke("platform_info", { ignored: 1 }).then((v) => done(JSON.stringify(v)), (e) => done("rejected " + e));`,
    );
    expect(text).toBe('{"os":"linux","arch":"x86_64","family":"unix"}');
  });

  test("names are compared exactly", async () => {
    for (const name of ["KV_GET", "kv_get ", "kv_gets", "Platform_info", "allowfile"]) {
      expect(await invokeInPage(app, name, { key: "k" })).toEqual({ ok: false, error: `command ${name} not found` });
    }
  });

  test("malformed requests get one clear rejection and write nothing", async () => {
    const cases: [string, Record<string, unknown>, string][] = [
      ["kv_get", {}, "invalid arguments for command kv_get: argument key: missing required key key"],
      ["kv_get", { key: 7 }, "invalid arguments for command kv_get: argument key: invalid type: a number, expected a string"],
      ["kv_set", { key: "e2e.bad" }, "invalid arguments for command kv_set: argument value: missing required key value"],
      ["kv_set", { key: "e2e.bad", value: null }, "invalid arguments for command kv_set: argument value: invalid type: null, expected a string"],
      ["kv_set", { key: ["e2e.bad"], value: "v" }, "invalid arguments for command kv_set: argument key: invalid type: an array, expected a string"],
      ["kv_delete", { Key: "e2e.bad" }, "invalid arguments for command kv_delete: argument key: missing required key key"],
      ["allow_file", { path: false }, "invalid arguments for command allow_file: argument path: invalid type: a boolean, expected a string"],
      ["allow_file", { path: "relative/file.txt" }, "the path must be absolute: relative/file.txt"],
      ["api_fetch", { req: "https://example.invalid/" }, "invalid arguments for command api_fetch: argument req: invalid type: a string, expected an object or an array of 4 elements"],
      ["convert_to_pdf", {}, "invalid arguments for command convert_to_pdf: argument path: missing required key path"],
    ];
    for (const [cmd, args, error] of cases) {
      expect(await invokeInPage(app, cmd, args), `${cmd} ${JSON.stringify(args)}`).toEqual({ ok: false, error });
    }
    expect(keyringLookup("e2e.bad")).toBeNull();
    expect(await invokeInPage(app, "kv_get", { key: "e2e.bad" })).toEqual({ ok: true, value: null });
  });

  test("api_fetch sends the request from native code and answers with status and body", async () => {
    const seen: { method?: string; headers?: Record<string, string | string[] | undefined>; body: string }[] = [];
    const server = createServer((req, res) => {
      let body = "";
      req.setEncoding("utf8");
      req.on("data", (chunk) => (body += chunk));
      req.on("end", () => {
        seen.push({ method: req.method, headers: req.headers, body });
        res.writeHead(req.url === "/missing" ? 404 : 200, { "content-type": "text/plain" });
        res.end(req.url === "/missing" ? "not here" : "r\u00e9ponse");
      });
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address() as AddressInfo;
    try {
      const reply = await invokeInPage(app, "api_fetch", {
        req: { url: `http://127.0.0.1:${port}/echo`, method: "PUT", headers: { "X-Quelvo-Test": "1" }, body: "\u00e9t\u00e9" },
      });
      expect(reply).toEqual({ ok: true, value: { status: 200, body: "r\u00e9ponse" } });
      expect(seen[0]).toMatchObject({ method: "PUT", body: "\u00e9t\u00e9" });
      expect(seen[0].headers).toMatchObject({ "x-quelvo-test": "1", accept: "*/*" });
      expect(seen[0].headers?.["user-agent"]).toBeUndefined();
      expect(seen[0].headers?.["content-type"]).toBeUndefined();

      const missing = await invokeInPage(app, "api_fetch", { req: [`http://127.0.0.1:${port}/missing`, null, null, null] });
      expect(missing).toEqual({ ok: true, value: { status: 404, body: "not here" } });
      const refused = await invokeInPage(app, "api_fetch", { req: { url: "file:///etc/passwd" } });
      expect(refused.ok).toBe(false);
      expect(String(refused.error)).toContain("unsupported URL scheme");
    } finally {
      server.close();
    }
  });

  test("api_fetch bodies of any bytes arrive whole, and slow servers hold up no other request", async () => {
    // Every byte value below 0x80 (control bytes, quotes, backslashes, line feeds, NUL) and text.
    const odd = Array.from({ length: 128 }, (_, i) => String.fromCharCode(i)).join("") + "\u00e9\u2713";
    const held: import("node:http").ServerResponse[] = [];
    const server = createServer((req, res) => {
      if (req.url === "/slow") {
        res.writeHead(200, { "content-length": "10" });
        res.write("."); // and nothing more until the test ends
        held.push(res);
        return;
      }
      res.writeHead(200);
      // Over 1 MiB: a reply that long reaches the page by another way than a short one.
      res.end(req.url === "/odd" ? odd : req.url === "/odd-long" ? odd.repeat(9000) : "quick");
    });
    await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
    const { port } = server.address() as AddressInfo;
    try {
      const text = await app.executeAsync<string>(
        `const [url, done] = arguments;
         window.__QUELVO_IPC__.invoke("api_fetch", { req: { url } }).then((v) => done(JSON.stringify(v)), (e) => done("rejected " + e));`,
        `http://127.0.0.1:${port}/odd`,
      );
      expect(text).toBe(JSON.stringify({ status: 200, body: odd }));
      const long = await app.executeAsync<string>(
        `const [url, odd, done] = arguments;
         window.__QUELVO_IPC__.invoke("api_fetch", { req: { url } }).then(
           (v) => done(v.status + " " + (v.body === odd.repeat(9000)) + " " + Object.keys(v).join()), (e) => done("rejected " + e));`,
        `http://127.0.0.1:${port}/odd-long`,
        odd,
      );
      expect(long).toBe("200 true status,body");

      // Seven requests to a server that never finishes, then a quick one: the quick one answers
      // while all seven still wait.
      const order = await app.executeAsync<string[]>(
        `const [base, done] = arguments;
         const ipc = window.__QUELVO_IPC__;
         const seen = [];
         for (let i = 0; i < 7; i++) ipc.invoke("api_fetch", { req: { url: base + "/slow" } }).then(() => seen.push("slow"), () => seen.push("slow failed"));
         setTimeout(() => ipc.invoke("api_fetch", { req: { url: base + "/quick" } }).then((v) => { seen.push(v.body); done(seen); }, (e) => done(["rejected " + e])), 300);`,
        `http://127.0.0.1:${port}`,
      );
      expect(order).toEqual(["quick"]);
      await waitFor(() => held.length === 7 || undefined, "seven slow requests open at once");

      const nul = await invokeInPage(app, "api_fetch", { req: { url: `http://127.0.0.1:${port}\u0000.evil.example/ok` } });
      expect(nul).toMatchObject({ ok: false, error: expect.stringContaining("invalid URL") });
    } finally {
      for (const res of held) res.destroy();
      server.close();
    }
  });

  test("convert_to_pdf names a missing input", async () => {
    const path = join(scratchDir, "no-such-document.docx");
    expect(await invokeInPage(app, "convert_to_pdf", { path })).toEqual({ ok: false, error: `no such file: ${path}` });
  });
});

describe("the secret-store commands on the desktop keyring", () => {
  test("round trips keep null, the empty text and values apart", async () => {
    const key = "quelvo.e2e.token";
    expect(await invokeInPage(app, "kv_get", { key })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(app, "kv_set", { key, value: "" })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(app, "kv_get", { key })).toEqual({ ok: true, value: "" });
    await invokeInPage(app, "kv_set", { key, value: "first" });
    expect(await invokeInPage(app, "kv_set", { key, value: "second ✓" })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(app, "kv_get", { key })).toEqual({ ok: true, value: "second ✓" });
    // The entry is where another client of the Secret Service looks for it.
    expect(keyringLookup(key)).toBe("second ✓");
    expect(await invokeInPage(app, "kv_delete", { key })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(app, "kv_delete", { key })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(app, "kv_get", { key })).toEqual({ ok: true, value: null });
    expect(keyringLookup(key)).toBeNull();
  });

  test("requests sent together are answered in order", async () => {
    const results = await app.executeAsync<unknown[]>(
      `const done = arguments[0];
       const ipc = window.__QUELVO_IPC__;
       const calls = [];
       for (let i = 0; i < 10; i++) {
         calls.push(ipc.invoke("kv_set", { key: "e2e.order", value: String(i) }));
         calls.push(ipc.invoke("kv_get", { key: "e2e.order" }));
       }
       Promise.all(calls).then(done, (e) => done(String(e)));`,
    );
    expect(results.filter((_, i) => i % 2 === 1)).toEqual(["0", "1", "2", "3", "4", "5", "6", "7", "8", "9"]);
  });
});

describe("allow_file and the file-system scope", () => {
  const read = (op: string, path: string) => invokeInPage(app, `plugin:fs|${op}`, { path });

  test("text below the data directory is readable; escapes through '..' and symlinks are not", async () => {
    expect(await read("read-text-file", join(dataDir, "notes", "a.md"))).toEqual({ ok: true, value: "# note\n" });
    for (const path of [
      join(outsideDir, "secret.txt"),
      `${dataDir}/notes/../../../../outside-commands/secret.txt`,
      join(dataDir, "link-out", "secret.txt"),
    ]) {
      expect(await read("read-text-file", path)).toEqual({ ok: false, error: `forbidden path: ${path}` });
    }
  });

  test("byte reads need allow_file, which adds exactly one literal file", async () => {
    const note = join(dataDir, "notes", "a.md");
    expect(await read("read-file", note)).toEqual({ ok: false, error: `forbidden path: ${note}` });
    expect(await invokeInPage(app, "allow_file", { path: note })).toEqual({ ok: true, value: null });
    expect(await read("read-file", note)).toEqual({ ok: true, value: Buffer.from("# note\n").toString("base64") });

    const literal = join(outsideDir, "x*[1].txt");
    expect(await invokeInPage(app, "allow_file", { path: literal })).toEqual({ ok: true, value: null });
    expect(await read("read-text-file", literal)).toEqual({ ok: true, value: "literal" });
    const neighbour = join(outsideDir, "x1.txt");
    expect(await read("read-text-file", neighbour)).toEqual({ ok: false, error: `forbidden path: ${neighbour}` });
    expect(await read("read-dir", outsideDir)).toEqual({ ok: false, error: `forbidden path: ${outsideDir}` });
  });
});

describe("big payloads over the bridge", () => {
  test("a write of several MiB arrives whole; a message over its command's limit is refused", async () => {
    const target = join(profile.env.XDG_CACHE_HOME, "io.quelvo.desktop", "convert-input", "big-write.bin");
    const size = 3 * 1024 * 1024 + 7;
    const reply = await app.executeAsync<{ ok: boolean; error?: string }>(
      `const [path, size, done] = arguments;
       const bytes = new Uint8Array(size);
       for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 8)) & 255;
       let binary = "";
       for (let i = 0; i < size; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
       window.__QUELVO_IPC__.invoke("plugin:fs|write-file", { path, data: btoa(binary) })
         .then(() => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
      target,
      size,
    );
    expect(reply).toEqual({ ok: true });
    const written = readFileSync(target);
    expect(written.length).toBe(size);
    expect(written.every((b, i) => b === ((i * 31 + (i >> 8)) & 255))).toBe(true);

    const tooLong = await app.executeAsync<string>(
      `const done = arguments[0];
       window.__QUELVO_IPC__.invoke("kv_get", { key: "x".repeat(64 * 1024 * 1024) }).then(() => done("resolved"), (e) => done(String(e)));`,
    );
    expect(tooLong).toBe("the request is too large for kv_get");
  });
});

describe("the shell plugin's open", () => {
  test("web links go to the system browser, other schemes are refused", async () => {
    // Like a followed link, it needs a gesture of the user.
    await userGesture(app);
    expect(await invokeInPage(app, "plugin:shell|open", { path: "https://example.com/e2e-shell" })).toEqual({ ok: true, value: null });
    await waitFor(() => openedUrls().includes("https://example.com/e2e-shell"), "the stub browser");
    for (const url of ["file:///etc/hostname", "javascript:alert(1)", "quelvo://auth/callback", "/usr/bin/xterm"]) {
      const reply = await invokeInPage(app, "plugin:shell|open", { path: url });
      expect(reply.ok, url).toBe(false);
      expect(String(reply.error)).toMatch(/^shell:open refused /);
    }
    expect(openedUrls().filter((u) => !u.startsWith("https://example.com/e2e-shell"))).toEqual([]);
  });
});

describe("plugin operations granted to main", () => {
  test("answer truthfully or say plainly that they are not supported", async () => {
    const ask = (key: string, args: Record<string, unknown> = {}) => {
      const colon = key.indexOf(":");
      return invokeInPage(app, `plugin:${key.slice(0, colon)}|${key.slice(colon + 1)}`, args);
    };
    expect(await ask("os:arch")).toEqual({ ok: true, value: "x86_64" });
    expect(await ask("os:platform")).toEqual({ ok: true, value: "linux" });
    expect(await ask("os:exe-extension")).toEqual({ ok: true, value: "" });
    expect(await ask("app:name")).toEqual({ ok: true, value: "qUELVo Zintu" });
    expect(await ask("app:version")).toEqual({ ok: true, value: "2.0.0" });
    expect(await ask("app:identifier")).toEqual({ ok: true, value: "io.quelvo.desktop" });
    expect(await ask("path:resolve-directory", { directory: "appData" })).toEqual({ ok: true, value: dataDir });

    expect(await ask("window:title")).toEqual({ ok: true, value: "qUELVo Desktop" });
    expect(await ask("window:is-visible")).toEqual({ ok: true, value: true });
    expect(await ask("window:is-resizable")).toEqual({ ok: true, value: true });
    expect(await ask("window:inner-size")).toEqual({ ok: true, value: { width: 1360, height: 900 } });
    expect(await ask("window:get-all-windows")).toEqual({ ok: true, value: expect.arrayContaining(["main"]) });
    expect(await ask("window:is-minimized", { label: "nowhere" })).toEqual({ ok: false, error: "no window with label nowhere" });
    expect(await ask("webview:webview-size")).toEqual({ ok: true, value: { width: 1360, height: 900 } });
    expect(await ask("webview:webview-position")).toEqual({ ok: true, value: { x: 0, y: 0 } });
    expect(await ask("webview:get-all-webviews")).toEqual({
      ok: true,
      value: expect.arrayContaining([{ label: "main", windowLabel: "main" }]),
    });

    const image = await ask("image:new", { rgba: [1, 2, 3, 4], width: 1, height: 1 });
    expect(image.ok).toBe(true);
    expect(await ask("image:size", { rid: image.value })).toEqual({ ok: true, value: { width: 1, height: 1 } });
    expect(await ask("resources:close", { rid: image.value })).toEqual({ ok: true, value: null });

    for (const key of ["menu:new", "tray:new", "updater:install", "updater:download-and-install", "webview:internal-toggle-devtools"]) {
      expect(await ask(key)).toEqual({ ok: false, error: `${key} is not supported in qUELVo Desktop` });
    }
  });

  test("window:close closes the window it names", async () => {
    await openAppWindow(app, "viewer-close-e2e");
    expect((await invokeInPage(app, "plugin:window|get-all-windows")).value).toContain("viewer-close-e2e");
    expect(await invokeInPage(app, "plugin:window|close", { label: "viewer-close-e2e" })).toEqual({ ok: true, value: null });
    await waitFor(async () => {
      const labels = (await invokeInPage(app, "plugin:window|get-all-windows")).value as string[];
      return !labels.includes("viewer-close-e2e");
    }, "the window to close");
    expect((await invokeInPage(app, "plugin:window|get-all-windows")).value).toContain("main");
  });

  test("the key-value store keeps its values in a file below the data directory", async () => {
    const rid = await invokeInPage(app, "plugin:store|load", { path: "e2e-settings.json" });
    expect(rid.ok).toBe(true);
    expect(await invokeInPage(app, "plugin:store|set", { rid: rid.value, key: "theme", value: { mode: "dark" } })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invokeInPage(app, "plugin:store|get", { rid: rid.value, key: "theme" })).toEqual({
      ok: true,
      value: [{ mode: "dark" }, true],
    });
    expect(JSON.parse(readFileSync(join(dataDir, "e2e-settings.json"), "utf8"))).toEqual({ theme: { mode: "dark" } });
    const escape = await invokeInPage(app, "plugin:store|load", { path: "../escape.json" });
    expect(escape.ok).toBe(false);
  });
});

describe("the dialog plugin", () => {
  /** Starts `key` in the page without waiting; the chooser answers when it is closed. */
  async function startChooser(key: string, options: Record<string, unknown>): Promise<string> {
    await app.execute(
      `const [cmd, options] = arguments;
       window.__e2eChooser = "pending";
       window.__QUELVO_IPC__.invoke(cmd, { options }).then((value) => (window.__e2eChooser = { value }), (error) => (window.__e2eChooser = { error: String(error) }));`,
      `plugin:dialog|${key}`,
      options,
    );
    return waitFor(() => {
      try {
        return execFileSync("xdotool", ["search", "--name", `^${String(options.title)}$`], { encoding: "utf8" }).trim().split("\n")[0];
      } catch {
        return undefined;
      }
    }, "the chooser window");
  }

  async function answer(): Promise<unknown> {
    return waitFor(async () => {
      const state = await app.execute<unknown>("return window.__e2eChooser");
      return state !== "pending" ? state : undefined;
    }, "the chooser's answer");
  }

  test("a cancelled open dialog answers null", async () => {
    const window = await startChooser("open", { title: "Choose e2e file", multiple: true });
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    execFileSync("xdotool", ["key", "Escape"]);
    expect(await answer()).toEqual({ value: null });
  });

  test("an accepted save dialog answers the chosen path", async () => {
    const target = join(outsideDir, "saved-by-e2e.txt");
    const window = await startChooser("save", { title: "Save e2e file", defaultPath: target });
    execFileSync("xdotool", ["windowfocus", "--sync", window]);
    execFileSync("xdotool", ["key", "Return"]);
    expect(await answer()).toEqual({ value: target });
  });

  test("malformed options are rejected without opening a chooser", async () => {
    for (const options of [5, { title: 3 }, { multiple: "yes" }, { filters: [{ name: "Text" }] }]) {
      const reply = await invokeInPage(app, "plugin:dialog|open", { options });
      expect(reply.ok, JSON.stringify(options)).toBe(false);
    }
  });
});
