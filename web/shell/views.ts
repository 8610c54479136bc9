/**
 * Which component shows a navigation key: home and projects are the shell's own,
 * memory is the sessions view, the rest come from `ViewRegistry`.
 */
import type { ComponentType } from "preact";
import { ViewRegistry, type ViewKey } from "./navigation";
import { HomeView } from "./home/HomeView";
import { ProjectsView } from "./projects/ProjectsView";

export function viewForKey(key: string): ComponentType {
  if (key === "projects") return ProjectsView;
  const registryKey = key === "memory" ? "sessions" : key;
  if (Object.hasOwn(ViewRegistry, registryKey)) return ViewRegistry[registryKey as ViewKey];
  return HomeView;
}
