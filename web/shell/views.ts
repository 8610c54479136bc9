/**
 * The component that shows a navigation key: the row's view, loaded on first use
 * (its first reads started beside its code) and kept for the page's life; an unknown
 * key shows home.
 */
import type { ComponentType } from "preact";
import { lazyComponent } from "./lazyView";
import { navEntry } from "./navigation";

const components = new Map<string, ComponentType>();

export function viewForKey(key: string): ComponentType {
  const entry = navEntry(key) ?? navEntry("home")!;
  let component = components.get(entry.key);
  if (!component) {
    const { load, startReads } = entry;
    component = lazyComponent(
      () => {
        startReads?.();
        return load();
      },
      { label: entry.label },
    );
    components.set(entry.key, component);
  }
  return component;
}
