/**
 * The component that shows a navigation key: the row's view, loaded on first use
 * and kept for the page's life; an unknown key shows home.
 */
import type { ComponentType } from "preact";
import { lazyComponent } from "./lazyView";
import { navEntry } from "./navigation";

const components = new Map<string, ComponentType>();

export function viewForKey(key: string): ComponentType {
  const entry = navEntry(key) ?? navEntry("home")!;
  let component = components.get(entry.key);
  if (!component) {
    component = lazyComponent(entry.load, { label: entry.label });
    components.set(entry.key, component);
  }
  return component;
}
