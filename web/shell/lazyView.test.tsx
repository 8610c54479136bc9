// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { render, type ComponentType } from "preact";
import { act } from "preact/test-utils";
import { lazyComponent, loadFailedText, openingText } from "./lazyView";

function Greeting(props: { name: string }) {
  return <b>hello {props.name}</b>;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

async function mount(Lazy: ComponentType<{ name: string }>) {
  const host = document.createElement("div");
  await act(() => render(<Lazy name="Ana" />, host));
  return host;
}

describe("lazy components", () => {
  it("a component given at once renders in the first pass, with its props", async () => {
    const load = vi.fn(() => Greeting);
    const host = await mount(lazyComponent(load, { label: "Greeting" }));
    expect(host.innerHTML).toBe("<b>hello Ana</b>");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("shows progress while loading, then the component; later mounts do not load again", async () => {
    const code = deferred<ComponentType<{ name: string }>>();
    const load = vi.fn(() => code.promise);
    const Lazy = lazyComponent(load, { label: "Notes" });
    const host = await mount(Lazy);
    expect(host.textContent).toBe(openingText("Notes"));
    expect(host.querySelector("[aria-busy=true]")).not.toBeNull();
    await act(async () => code.resolve(Greeting));
    expect(host.innerHTML).toBe("<b>hello Ana</b>");
    const again = await mount(Lazy);
    expect(again.innerHTML).toBe("<b>hello Ana</b>");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("a quiet slot renders nothing while loading", async () => {
    const host = await mount(lazyComponent(() => new Promise<never>(() => undefined), { label: "Canvas", quiet: true }));
    expect(host.innerHTML).toBe("");
  });

  it.each([
    ["a rejected import", () => Promise.reject(new Error("chunk missing"))],
    ["a throwing loader", () => { throw new Error("chunk missing"); }],
  ])("%s shows the failure, and Try again loads anew", async (_name, broken) => {
    let attempt = 0;
    const load = () => (attempt++ === 0 ? broken() : Greeting);
    const host = await mount(lazyComponent(load as () => ComponentType<{ name: string }>, { label: "Files", quiet: true }));
    await act(async () => { await Promise.resolve(); });
    expect(host.querySelector("[role=alert]")?.textContent).toContain(loadFailedText("Files", "chunk missing"));
    await act(async () => host.querySelector("button")!.click());
    expect(host.innerHTML).toBe("<b>hello Ana</b>");
  });
});
