/**
 * The views the shell navigates to: `NavigationTable` (key, label, icon, route,
 * in the order of the Situation panel and the navigation commands) and
 * `ViewRegistry` (view key → component). Views that are not built yet are
 * placeholders here; register a finished view by replacing its entry.
 */
import type { ComponentType } from "preact";
import type { ShellIconName } from "./icons";
import { placeholderView } from "./placeholderView";
import { AskView } from "../assistant/AskView";

export interface NavEntry {
  key: string;
  label: string;
  icon: ShellIconName;
  route: string;
}

export const NavigationTable: readonly NavEntry[] = [
  { key: "home", label: "Home", icon: "home", route: "/home" },
  { key: "ask", label: "Ask", icon: "ask", route: "/ask" },
  { key: "notes", label: "Notes", icon: "notes", route: "/notes" },
  { key: "lists", label: "Lists", icon: "lists", route: "/lists" },
  { key: "files", label: "Files", icon: "files", route: "/files" },
  { key: "meetings", label: "Meetings", icon: "meetings", route: "/meetings" },
  { key: "plan", label: "Plan", icon: "plan", route: "/plan" },
  { key: "memory", label: "Memory", icon: "memory", route: "/sessions" },
  { key: "projects", label: "Projects", icon: "projects", route: "/projects" },
  { key: "reports", label: "Reports", icon: "reports", route: "/reports" },
];

export type ViewKey = "ask" | "notes" | "plan" | "files" | "lists" | "sessions" | "reports" | "meetings";

/** Components of the views other than home and projects (which the shell owns). */
export const ViewRegistry: Readonly<Record<ViewKey, ComponentType>> = {
  ask: AskView,
  notes: placeholderView("Notes", "notes"),
  plan: placeholderView("Plan", "plan"),
  files: placeholderView("Files", "files"),
  lists: placeholderView("Lists", "lists"),
  sessions: placeholderView("Memory", "memory"),
  reports: placeholderView("Reports", "reports"),
  meetings: placeholderView("Meetings", "meetings"),
};

export function navEntry(key: string): NavEntry | undefined {
  return NavigationTable.find((entry) => entry.key === key);
}

/** The key of the entry whose route equals the path exactly; every other path is "home". */
export function viewKeyForRoute(path: string): string {
  return NavigationTable.find((entry) => entry.route === path)?.key ?? "home";
}
