/**
 * The project focus shared by the header, the Situation panel, the projects
 * view and the Presence ask box: the projects the service lists and the key of
 * the focused one (empty text for "All work"). Not stored: each page load starts
 * with "All work".
 */
import { computed, signal } from "@preact/signals";
import type { Project } from "../core/records";
import { fetchProjects } from "./home/loaders";
import { countOf, firstField, textOf, type ServerRecord } from "./home/fields";

export const projectList = signal<Project[]>([]);
export const focusedProjectId = signal("");

function firstPresentCount(record: ServerRecord, keys: readonly string[]): number | undefined {
  for (const key of keys) {
    if (record[key] !== undefined && record[key] !== null) return countOf(record[key]);
  }
  return undefined;
}

/**
 * Fills `id`, `name` and `count` only where the server left the key out; a key
 * the server sent, even empty, stays as sent.
 */
export function deriveProject(record: ServerRecord): Project {
  const project: ServerRecord = { ...record };
  if (!("id" in record)) project.id = firstField(record, ["name", "slug"]);
  if (!("name" in record)) project.name = firstField(record, ["title", "id", "slug"]);
  if (!("count" in record)) {
    const count = firstPresentCount(record, ["next_steps", "files"]);
    if (count !== undefined) project.count = count;
  }
  return project as Project;
}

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

let latestLoad = 0;

/** Reloads `projectList`; a failed load leaves it empty. When loads overlap, the latest one decides. */
export async function loadProjects(): Promise<void> {
  const load = ++latestLoad;
  const records = await fetchProjects();
  if (load === latestLoad) projectList.value = records.map(deriveProject);
}
