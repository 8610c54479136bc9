/**
 * The registry of views: one row per view, in the order of the Situation panel
 * and the navigation commands. The route, the open-views chip, the palette
 * command and the component all come from the row, so this table is the only
 * place that names a view.
 *
 * Adding or finishing a view is one row here. Views above the shell are loaded on
 * first use, which keeps imports pointing down (core ← shell ← assistant ←
 * documents ← workspace ← meetings; `web/layering.test.ts` enforces it):
 *
 *   { key: "notes", label: "Notes", icon: "notes", route: "/notes",
 *     load: () => import("../workspace/notes/NotesView").then((m) => m.NotesView) },
 *
 * `load` may also return a component at once (the shell's own views, placeholders).
 * `startReads` starts the service reads a view makes first, beside the fetch of its code, the
 * first time the view opens (see core/earlyReads); the view's own first read takes the reply.
 * Parts that sit beside the current view rather than replacing it are slots
 * (`./slots.tsx`), filled the same way.
 */
import { EndpointTable } from "../core/endpoints";
import { startEarlyRead } from "../core/earlyReads";
import type { ShellIconName } from "./icons";
import type { LoadComponent } from "./lazyView";
import { HomeView } from "./home/HomeView";
import { ProjectsView } from "./projects/ProjectsView";

export interface NavEntry {
  key: string;
  label: string;
  icon: ShellIconName;
  route: string;
  load: LoadComponent;
  startReads?: () => void;
  /**
   * The narrowest the view may become beside the document canvas: its side panes at their
   * minimums plus a usable main area. Views without side panes leave it to the canvas's default.
   */
  minWidth?: number;
}

export const NavigationTable: readonly NavEntry[] = [
  { key: "home", label: "Home", icon: "home", route: "/home", load: () => HomeView },
  { key: "ask", label: "Ask", icon: "ask", route: "/ask", load: () => import("../assistant/AskView").then((m) => m.AskView) },
  {
    key: "notes",
    label: "Notes",
    icon: "notes",
    route: "/notes",
    load: () => import("../workspace/notes/NotesView").then((m) => m.NotesView),
    // Folders (170) and list (220) at their minimums, two splitters and a 300 px editor.
    minWidth: 700,
  },
  { key: "lists", label: "Lists", icon: "lists", route: "/lists", load: () => import("../workspace/lists/ListsView").then((m) => m.ListsView) },
  {
    key: "files",
    label: "Files",
    icon: "files",
    route: "/files",
    load: () => import("../documents/files/FilesView").then((m) => m.FilesView),
    // The folder tree at its minimum (170), a splitter and the file table's 340.
    minWidth: 520,
  },
  { key: "meetings", label: "Meetings", icon: "meetings", route: "/meetings", load: () => import("../meetings/MeetingsView").then((m) => m.MeetingsView) },
  {
    key: "plan",
    label: "Plan",
    icon: "plan",
    route: "/plan",
    load: () => import("../workspace/plan/PlanView").then((m) => m.PlanView),
    startReads: () => startEarlyRead(EndpointTable.nextSteps),
  },
  {
    key: "memory",
    label: "Memory",
    icon: "memory",
    route: "/sessions",
    load: () => import("../workspace/memory/SessionsView").then((m) => m.SessionsView),
    // The session list (320) beside the detail (300), the gap between and the page's margins.
    minWidth: 700,
  },
  { key: "projects", label: "Projects", icon: "projects", route: "/projects", load: () => ProjectsView },
  { key: "reports", label: "Reports", icon: "reports", route: "/reports", load: () => import("../workspace/reports/ReportsView").then((m) => m.ReportsView) },
];

export function navEntry(key: string): NavEntry | undefined {
  return NavigationTable.find((entry) => entry.key === key);
}

/** The key of the entry whose route equals the path exactly; every other path is "home". */
export function viewKeyForRoute(path: string): string {
  return NavigationTable.find((entry) => entry.route === path)?.key ?? "home";
}

/** Fetches a view's code ahead of its opening (a pointer over or the focus on its link); its reads wait for the opening. */
export function preloadView(key: string): void {
  const entry = navEntry(key);
  if (!entry) return;
  try {
    void Promise.resolve(entry.load()).catch(() => undefined);
  } catch {
    // The opening itself shows what went wrong.
  }
}
