/**
 * The project focus shared by the header, the Situation panel, the projects
 * view and the Presence ask box: the projects the service lists and the key of
 * the focused one (empty text for "All work"). Not stored: each page load starts
 * with "All work".
 */
import { computed, signal } from "@preact/signals";
import { countOf, textOf } from "../core/fields";
import { latestOnly } from "../core/latest";
import type { Loaded } from "../core/loaded";
import type { Project } from "../core/records";
import { fetchProjects, type GetJson } from "./home/loaders";

export const projectList = signal<Project[]>([]);
export const focusedProjectId = signal("");

/** The key that identifies a project in the focus: its id, else its name. */
export function projectKey(project: Project): string {
  return textOf(project.id) || textOf(project.name);
}

/** Shown name of a project: its name, else its key. */
export function projectName(project: Project): string {
  return textOf(project.name) || projectKey(project);
}

/** The count as text when the project has a usable one. */
export function projectCountText(project: Project): string {
  const count = countOf(project.count);
  return count === undefined ? "" : String(count);
}

export function focusLabelFor(projects: readonly Project[], focus: string): string {
  if (focus === "") return "All work";
  const project = projects.find((p) => projectKey(p) === focus);
  if (!project) return focus;
  return textOf(project.name) || textOf(project.id) || focus;
}

export const focusLabel = computed(() => focusLabelFor(projectList.value, focusedProjectId.value));

export function setFocusedProject(key: string): void {
  focusedProjectId.value = key;
}

const latest = latestOnly();
/** The newest load: on its way, or how it ended. */
let newestLoad: Promise<Loaded<Project[]>> | null = null;

/**
 * Reloads `projectList`; a failed load leaves it empty. When loads overlap, the
 * latest one decides. Every view reads the list from here.
 */
export async function loadProjects(getJson?: GetJson): Promise<void> {
  const current = latest.begin();
  const load = fetchProjects(getJson);
  newestLoad = load;
  const loaded = await load;
  if (current()) projectList.value = loaded.state === "ready" ? loaded.value : [];
}

/** Loads the list unless a load is on its way or has succeeded; a view that needs the list calls this when it opens. */
export async function ensureProjects(getJson?: GetJson): Promise<void> {
  const pending = newestLoad;
  if (pending !== null && (await pending).state !== "failed") return;
  if (newestLoad === pending) await loadProjects(getJson);
  else await newestLoad;
}
