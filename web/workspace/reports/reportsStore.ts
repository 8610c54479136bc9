/**
 * The Reports page's state: five independent statistics loads, each failing soft into its
 * empty value, and the AI report card (generate by streaming, save, print). Leaving the page
 * aborts a report still being generated.
 */
import { signal } from "@preact/signals";
import { apiGetJson, apiPutText, DEFAULT_TEXT_TYPE } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { apiEventStream } from "../../core/eventStream";
import { failureText } from "../../core/loaded";
import {
  listFromReply, nextStepsFromReply, projectFromReply, riskFromReply, workSessionFromReply, type Project, type WorkSession,
} from "../../core/records";
import { vaultFileUrl } from "../../documents/vaultBytes";
import { freshVaultPath, vaultFileExists } from "../kit/freshPath";
import { ALL_SCOPE, deltaOf, reportDate, reportPrompt, reportStem, scopeText, type ReportTemplate } from "./reportText";
import { notesCountFromReply, riskCounts, taskCounts, type ReportWindow, type RiskCounts } from "./reportStats";

export function createReportStats(getJson: (path: string) => Promise<unknown> = apiGetJson) {
  const window = signal<ReportWindow>("week");
  const sessions = signal<WorkSession[]>([]);
  const notes = signal<number | null>(null);
  const tasks = signal<{ done: number; open: number } | null>(null);
  const risks = signal<RiskCounts | null>(null);
  const projects = signal<Project[]>([]);

  async function loadOne<T>(path: string, read: (reply: unknown) => T, fallback: T, set: (value: T) => void) {
    let value = fallback;
    try {
      value = read(await getJson(path));
    } catch {
      value = fallback;
    }
    set(value);
  }

  function load(): Promise<unknown> {
    return Promise.all([
      loadOne(EndpointTable.sessions, (r) => listFromReply(r, "sessions", workSessionFromReply), [], (v) => (sessions.value = v)),
      loadOne(`${EndpointTable.vaultTree}?prefix=notes`, notesCountFromReply, 0, (v) => (notes.value = v)),
      loadOne(EndpointTable.nextSteps, (r) => taskCounts(nextStepsFromReply(r)), { done: 0, open: 0 }, (v) => (tasks.value = v)),
      loadOne(EndpointTable.projects, (r) => listFromReply(r, "projects", projectFromReply), [], (v) => (projects.value = v)),
      loadOne(EndpointTable.risks, (r) => riskCounts(listFromReply(r, "risks", riskFromReply)), null, (v) => (risks.value = v)),
    ]);
  }

  return { window, sessions, notes, tasks, risks, projects, load };
}

export type ReportStats = ReturnType<typeof createReportStats>;

export interface ReportCardDeps {
  stream: (path: string, body: unknown, options: { signal: AbortSignal }) => AsyncIterable<string>;
  write: (path: string, text: string) => Promise<void>;
  exists: (path: string) => Promise<boolean>;
  now: () => Date;
}

const defaultDeps: ReportCardDeps = {
  stream: (path, body, options) => apiEventStream(path, body, options),
  write: async (path, text) => {
    await apiPutText(vaultFileUrl(path), text, DEFAULT_TEXT_TYPE);
  },
  exists: vaultFileExists,
  now: () => new Date(),
};

export function createReportCard(deps: ReportCardDeps = defaultDeps) {
  const scope = signal(ALL_SCOPE);
  const template = signal<ReportTemplate>("daily");
  const custom = signal("");
  const text = signal("");
  const generating = signal(false);
  const error = signal("");
  const savedPath = signal("");
  let controller: AbortController | null = null;
  /** The text last written and where, so saving it again rewrites that file instead of adding one. */
  let saved: { text: string; path: string } | null = null;

  async function generate(projects: ReadonlyArray<Pick<Project, "id" | "name">>): Promise<void> {
    if (generating.peek()) return;
    generating.value = true;
    error.value = "";
    savedPath.value = "";
    saved = null;
    text.value = "";
    const mine = new AbortController();
    controller = mine;
    const prompt = reportPrompt(template.peek(), scopeText(scope.peek(), projects), custom.peek(), reportDate(deps.now()));
    try {
      for await (const data of deps.stream(EndpointTable.chat, { prompt }, { signal: mine.signal })) {
        if (mine.signal.aborted) break;
        const delta = deltaOf(data);
        if (delta) text.value += delta;
      }
    } catch (err) {
      if (!mine.signal.aborted) error.value = failureText(err);
    } finally {
      if (controller === mine) controller = null;
      generating.value = false;
    }
  }

  async function save(): Promise<void> {
    const body = text.peek();
    if (body.trim() === "") return;
    error.value = "";
    try {
      const path =
        saved && saved.text === body
          ? saved.path
          : await freshVaultPath(reportStem(template.peek(), custom.peek(), reportDate(deps.now())), ".md", deps.exists);
      await deps.write(path, body);
      saved = { text: body, path };
      savedPath.value = path;
    } catch (err) {
      error.value = failureText(err);
    }
  }

  /** Stops a generation in flight (leaving the page); the text received so far stays. */
  function abort(): void {
    controller?.abort();
    controller = null;
  }

  return { scope, template, custom, text, generating, error, savedPath, generate, save, abort };
}

export type ReportCard = ReturnType<typeof createReportCard>;

/** Prints only the report: the body carries `w3-printing` until the print dialog is done, at most one second after it returns. */
export function printReport(win: Window = window): void {
  const body = win.document.body;
  body.classList.add("w3-printing");
  let timer: ReturnType<typeof setTimeout> | undefined;
  const done = () => {
    body.classList.remove("w3-printing");
    win.removeEventListener("afterprint", done);
    if (timer !== undefined) clearTimeout(timer);
  };
  win.addEventListener("afterprint", done);
  win.print();
  timer = setTimeout(done, 1000);
}
