// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { RendererRegistry, type RendererRegistryShape } from "./registry";
import { createViewerController, statusUpdate, viewerErrorText, pathBaseName, type ViewerControllerOptions } from "./viewerController";
import type { DocumentHandle, MountOptions, RendererEntry, ViewerState } from "./viewerTypes";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeHandle(format: string, zoom = 1): DocumentHandle & { destroyed: number } {
  let z = zoom;
  const handle = {
    destroyed: 0,
    backend: "dom" as const,
    format,
    el: document.createElement("div"),
    capabilities: { pages: false, zoom: true, raw: false, outline: false, search: true },
    destroy: () => void (handle.destroyed += 1),
    gotoPage: () => undefined,
    gotoSection: () => undefined,
    search: async () => [],
    highlight: () => undefined,
    setZoom: (next: number) => void (z = Math.max(0.25, next)),
    getZoom: () => z,
    getOutline: () => [],
    getVisibleText: () => format,
  };
  return handle;
}

/** A registry whose one renderer mounts whatever the test hands it. */
function fakeRegistry(mount: (options: MountOptions) => Promise<DocumentHandle>, id = "fake"): RendererRegistryShape {
  const entry: RendererEntry = { id, backend: "dom", label: "Fake", extensions: [], mimes: [], mount };
  return { ...RendererRegistry, resolveRenderer: () => entry, mount: (e, o) => e.mount(o) };
}

function controllerWith(options: ViewerControllerOptions) {
  const states: ViewerState[] = [];
  const controller = createViewerController({ ...options, onStateChange: (s) => states.push(s) });
  return { controller, states, phases: () => states.map((s) => s.phase) };
}

const bytes = (n = 3) => new Uint8Array(n).buffer;

describe("createViewerController", () => {
  it("loads, mounts and reports ready with the handle's format and zoom", async () => {
    const handle = fakeHandle("md", 1.5);
    const { controller, states, phases } = controllerWith({
      loadBytes: async () => bytes(),
      registry: fakeRegistry(async (o) => {
        expect([o.path, o.ext, o.zoom, o.container]).toEqual(["notes/a.md", "md", 1, controller.root]);
        return handle;
      }),
    });
    await controller.open("notes/a.md");
    expect(phases()).toEqual(["loading", "ready"]);
    expect(states[0]).toMatchObject({ title: "a.md", status: "Loading…" });
    expect(states[1]).toMatchObject({ format: "md", backend: "dom", zoom: 1.5, status: undefined });
    expect(controller.getVisibleText()).toBe("md");
  });

  it("drops a superseded load and destroys a handle mounted for it", async () => {
    const slowBytes = deferred<ArrayBuffer>();
    const slowMount = deferred<DocumentHandle>();
    const stale = fakeHandle("stale");
    const fresh = fakeHandle("fresh");
    const { controller, states } = controllerWith({
      loadBytes: (path) => (path === "slow.md" ? slowBytes.promise : Promise.resolve(bytes())),
      registry: fakeRegistry((o) => (o.path === "slow.md" ? slowMount.promise : Promise.resolve(fresh))),
    });
    const first = controller.open("slow.md");
    slowBytes.resolve(bytes());
    await Promise.resolve();
    const second = controller.open("fresh.md");
    await second;
    slowMount.resolve(stale);
    await first;
    expect(stale.destroyed).toBe(1);
    expect(states.at(-1)).toMatchObject({ phase: "ready", path: "fresh.md", format: "fresh" });
    expect(controller.getVisibleText()).toBe("fresh");
  });

  it("ignores a failure of a superseded load", async () => {
    const failing = deferred<ArrayBuffer>();
    const { controller, phases } = controllerWith({
      loadBytes: (path) => (path === "a" ? failing.promise : Promise.resolve(bytes())),
      registry: fakeRegistry(async () => fakeHandle("b")),
    });
    const first = controller.open("a");
    await controller.open("b");
    failing.reject(new Error("late failure"));
    await first;
    expect(phases()).toEqual(["loading", "loading", "ready"]);
  });

  type FailureCase = [string, ViewerControllerOptions["loadBytes"], (o: MountOptions) => Promise<DocumentHandle>, string, string | undefined];
  it.each<FailureCase>([
    ["a load failure", () => Promise.reject(new Error("api 404: nope")), async () => fakeHandle("x"), "error", "api 404: nope"],
    ["a renderer failure", async () => bytes(), () => Promise.reject("corrupt workbook"), "error", "corrupt workbook"],
    ["a failure that is not an error", () => Promise.reject(42), async () => fakeHandle("x"), "error", "Could not open this document."],
    ["no bytes", async () => null, async () => fakeHandle("x"), "empty", undefined],
    ["zero bytes", async () => bytes(0), async () => fakeHandle("x"), "empty", undefined],
  ])("shows %s", async (_label, loadBytes, mount, phase, error) => {
    const { controller, states } = controllerWith({ loadBytes, registry: fakeRegistry(mount) });
    await controller.open("docs/x.pdf");
    expect(states.at(-1)).toMatchObject({ phase, error, status: undefined });
  });

  it("says a path is a folder when its load fails and the folder check agrees", async () => {
    const { controller, states } = controllerWith({
      loadBytes: () => Promise.reject(new Error("api 400: path names a folder")),
      isFolder: async (path) => path === "notes",
      registry: fakeRegistry(async () => fakeHandle("x")),
    });
    await controller.open("notes");
    expect(states.at(-1)?.phase).toBe("folder");
    await controller.open("missing.md");
    expect(states.at(-1)).toMatchObject({ phase: "error", error: "api 400: path names a folder" });
  });

  it("moves a conversion to the converting phase on its first progress text", async () => {
    const { controller, states } = controllerWith({
      loadBytes: async () => bytes(),
      registry: fakeRegistry(async (o) => {
        o.onStatus("Converting to PDF…");
        o.onStatus("Rendering page 1/3…");
        return fakeHandle("pdf");
      }, "office-convert"),
    });
    await controller.open("deck.pptx");
    expect(states.map((s) => [s.phase, s.status])).toEqual([
      ["loading", "Loading…"],
      ["converting", "Converting to PDF…"],
      ["converting", "Rendering page 1/3…"],
      ["ready", undefined],
    ]);
  });

  it("destroys the old handle when a new document opens and everything on destroy", async () => {
    const handles = [fakeHandle("one"), fakeHandle("two")];
    const { controller } = controllerWith({ loadBytes: async () => bytes(), registry: fakeRegistry(async () => handles.shift()!) });
    const first = handles[0]!;
    const second = handles[1]!;
    await controller.open("a");
    await controller.open("b");
    expect(first.destroyed).toBe(1);
    const listener = vi.fn();
    controller.subscribe(listener);
    controller.destroy();
    expect(second.destroyed).toBe(1);
    expect(controller.root.childNodes).toHaveLength(0);
    expect(controller.getCapabilities()).toEqual({ pages: false, zoom: false, raw: false, outline: false, search: false });
    await controller.setZoom(2);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("keeps the zoom the handle reports, and the asked zoom without a handle", async () => {
    const { controller, states } = controllerWith({ loadBytes: async () => bytes(), registry: fakeRegistry(async () => fakeHandle("x")) });
    await controller.setZoom(0.5);
    expect(controller.getZoom()).toBe(0.5);
    await controller.open("a");
    await controller.setZoom(0.2);
    expect(states.at(-1)?.zoom).toBe(0.25);
  });

  it("reports the new zoom before the handle has finished drawing it", async () => {
    const drawn = deferred<void>();
    const handle = fakeHandle("pdf");
    const setZoom = handle.setZoom;
    handle.setZoom = (next: number) => {
      setZoom(next);
      return drawn.promise;
    };
    const { controller, states } = controllerWith({ loadBytes: async () => bytes(), registry: fakeRegistry(async () => handle) });
    await controller.open("a.pdf");
    const zooming = controller.setZoom(1.1);
    expect(states.at(-1)?.zoom).toBe(1.1);
    drawn.resolve();
    await zooming;
    expect(states.filter((s) => s.zoom === 1.1)).toHaveLength(1);
  });

  it("starts the renderer's warm-up before the bytes are in, and hands it to the mount or disposes it", async () => {
    const cases: Array<{ name: string; load: () => Promise<ArrayBuffer>; supersede?: boolean; mounted: boolean }> = [
      { name: "loaded", load: async () => bytes(), mounted: true },
      { name: "failed load", load: async () => Promise.reject(new Error("api 500")), mounted: false },
      { name: "empty file", load: async () => bytes(0), mounted: false },
      { name: "overtaken by another open", load: async () => bytes(), supersede: true, mounted: false },
    ];
    for (const c of cases) {
      const read = deferred<void>();
      const warmup = { dispose: vi.fn() };
      const warmUp = vi.fn(() => warmup);
      const mount = vi.fn(async (o: MountOptions) => {
        expect(o.warmup).toBe(warmup);
        return fakeHandle("pdf");
      });
      const entry: RendererEntry = { id: "fake", backend: "pdf", label: "Fake", extensions: [], mimes: [], warmUp, mount };
      const registry: RendererRegistryShape = { ...RendererRegistry, resolveRenderer: () => entry, mount: (e, o) => e.mount(o) };
      let first = true;
      const { controller } = controllerWith({
        registry,
        loadBytes: async () => {
          if (!first) return bytes();
          first = false;
          await read.promise;
          return c.load();
        },
      });
      const opening = controller.open("a.pdf");
      expect(warmUp, c.name).toHaveBeenCalledTimes(1);
      const other = c.supersede ? controller.open("b.pdf") : null;
      read.resolve();
      await opening;
      await other;
      expect(mount.mock.calls.some(([o]) => o.path === "a.pdf"), c.name).toBe(c.mounted);
      expect(warmup.dispose, c.name).toHaveBeenCalledTimes(c.mounted ? 0 : 1);
    }
  });

  it("announces an outline read after the document shows, unless another document took its place", async () => {
    const outlines = [deferred<void>(), deferred<void>()];
    const handles = outlines.map((read, i) => {
      const handle = fakeHandle(`doc${i}`);
      handle.outlineRead = read.promise;
      handle.getOutline = () => [{ id: `o${i}`, title: `Chapter ${i}`, level: 0, page: 2 }];
      return handle;
    });
    const queue = [...handles, fakeHandle("doc2")];
    const { controller, phases } = controllerWith({ loadBytes: async () => bytes(), registry: fakeRegistry(async () => queue.shift()!) });
    await controller.open("a.pdf");
    expect(phases()).toEqual(["loading", "ready"]);
    outlines[0]!.resolve();
    await outlines[0]!.promise;
    await Promise.resolve();
    expect(phases()).toEqual(["loading", "ready", "ready"]);
    expect(controller.getOutline().map((e) => e.title)).toEqual(["Chapter 0"]);

    // The second document's outline arrives after a third document replaced it: nothing is announced.
    await controller.open("b.pdf");
    const before = phases().length;
    const third = controller.open("c.pdf");
    outlines[1]!.resolve();
    await third;
    await Promise.resolve();
    expect(phases().slice(before)).toEqual(["loading", "ready"]);
    expect(controller.state.format).toBe("doc2");
  });
});

describe("small rules", () => {
  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [{ message: "not an error" }, "Could not open this document."],
  ])("viewerErrorText(%j)", (value, text) => expect(viewerErrorText(value)).toBe(text));

  it.each([
    ["docs/a.pdf", "a.pdf"],
    ["C:\\docs\\b.md", "b.md"],
    ["folder/", "folder/"],
  ])("pathBaseName(%s)", (path, name) => expect(pathBaseName(path)).toBe(name));

  it("shows later progress texts only while loading or converting", () => {
    const base: ViewerState = { phase: "ready", path: "a", title: "a", zoom: 1 };
    expect(statusUpdate(base, "Rendering page 2/9…", false)).toEqual({ fields: { status: "Rendering page 2/9…" }, emit: false });
    expect(statusUpdate({ ...base, phase: "loading" }, "Parsing PDF…", false).emit).toBe(true);
    // A converted document that is ready stays ready while its text layers are still being built.
    expect(statusUpdate(base, "Rendering page 3/3…", true)).toEqual({ fields: { status: "Rendering page 3/3…" }, emit: false });
  });
});
