// What the service accepted, kept on disk so a restarted service still has it: meetings (their
// transcripts as append-only lines), conversations, risks and the replies of mutation ids. The
// vault files are kept by the vault itself. Every file is replaced in one step or appended by
// whole lines, so a service killed at any moment leaves the last accepted state readable.
import { createHash } from "node:crypto";
import { appendFileSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, truncateSync } from "node:fs";
import { join } from "node:path";
import type { Reply } from "../http";
import type { Risk } from "../api/sampleData";
import { MeetingStore, type MeetingRecord } from "../api/meetingStore";
import type { ConversationStore, Conversation } from "../chat/conversations";
import type { LedgerEntry, MutationLedger } from "../control/idempotency";
import { meetingFromJson, recordsFile, riskFromJson, conversationFromJson, segmentFromJson, type KeptMeeting } from "./keptRecords";
import { writeFileAtomic } from "./atomicFile";

/** The parts of the service's state that outlive a run. */
export interface KeepableState {
  meetings: Map<string, MeetingStore>;
  risks: Map<string, Risk[]>;
  conversations: ConversationStore;
  ledger: MutationLedger;
}

/** A kept file that cannot be read back: the service refuses to start rather than lose it. */
export class KeptStateError extends Error {
  constructor(problem: string) {
    super(`${problem}; move it away to start without it, or start afresh with "make clean"`);
  }
}

const MAX_FILE_BYTES = 256 * 1024 * 1024;
const LEDGER_KEEP = 10_000;

const fileKey = (id: string) => createHash("sha256").update(id).digest("hex").slice(0, 32);

function readBounded(file: string): string | null {
  if (!existsSync(file)) return null;
  if (statSync(file).size > MAX_FILE_BYTES) throw new KeptStateError(`${file} is larger than this service ever writes`);
  return readFileSync(file, "utf8");
}

function parseJsonFile(file: string): unknown {
  const text = readBounded(file);
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    throw new KeptStateError(`${file} is not valid JSON`);
  }
}

/**
 * The whole lines of an append-only file. A last line without its newline is what a service
 * killed while appending leaves: it is cut off, so the next append starts on a line of its own.
 */
function readLines(file: string): string[] {
  const text = readBounded(file);
  if (text === null || text === "") return [];
  const end = text.lastIndexOf("\n");
  if (end < text.length - 1) truncateSync(file, Buffer.byteLength(text.slice(0, end + 1)));
  return end < 0 ? [] : text.slice(0, end).split("\n");
}

function parseLine<T>(file: string, line: string, parse: (value: unknown) => T | null): T {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    value = undefined;
  }
  const parsed = value === undefined ? null : parse(value);
  if (parsed === null) throw new KeptStateError(`${file} holds a line this service did not write`);
  return parsed;
}

export class KeptState {
  /** Transcript segments already on disk, per meeting file. */
  private readonly keptSegments = new Map<string, number>();
  private ledgerLines = 0;

  constructor(private readonly dir: string) {
    mkdirSync(join(dir, "conversations"), { recursive: true });
    mkdirSync(join(dir, "transcripts"), { recursive: true });
  }

  private meetingsFile(org: string) {
    return join(this.dir, `meetings-${fileKey(org)}.json`);
  }
  private transcriptFile(org: string, meetingId: string) {
    return join(this.dir, "transcripts", `${fileKey(`${org}\u0000${meetingId}`)}.jsonl`);
  }
  private conversationFile(chatId: string) {
    return join(this.dir, "conversations", `${fileKey(chatId)}.json`);
  }
  private get risksFile() {
    return join(this.dir, "risks.json");
  }
  private get ledgerFile() {
    return join(this.dir, "ledger.jsonl");
  }

  /**
   * Replaces the seeded state with what an earlier run kept; on a first run keeps the seed, so
   * its sample meetings and conversations stay as they were first shown.
   */
  loadInto(state: KeepableState): void {
    const firstRun = !existsSync(this.risksFile);
    if (firstRun) {
      this.keepAll(state);
      return;
    }
    for (const org of state.meetings.keys()) state.meetings.set(org, this.loadMeetings(org));
    this.loadConversations(state.conversations);
    this.loadRisks(state.risks);
    this.loadLedger(state.ledger);
  }

  private loadMeetings(org: string): MeetingStore {
    const file = this.meetingsFile(org);
    const data = parseJsonFile(file);
    if (data === undefined) return new MeetingStore();
    const kept = recordsFile(data, meetingFromJson);
    if (!kept) throw new KeptStateError(`${file} is not a meetings file this service wrote`);
    const records: MeetingRecord[] = kept.map((m: KeptMeeting) => {
      const tfile = this.transcriptFile(org, m.meeting.id);
      const transcript = readLines(tfile).map((line) => parseLine(tfile, line, segmentFromJson));
      this.keptSegments.set(tfile, transcript.length);
      return { ...m, transcript };
    });
    return MeetingStore.restore(records);
  }

  private loadConversations(store: ConversationStore): void {
    const folder = join(this.dir, "conversations");
    const kept: Conversation[] = [];
    for (const name of readdirSync(folder).filter((n) => n.endsWith(".json")).sort()) {
      const file = join(folder, name);
      const convo = conversationFromJson(parseJsonFile(file));
      if (!convo) throw new KeptStateError(`${file} is not a conversation this service wrote`);
      kept.push(convo);
    }
    store.replaceAll(kept);
  }

  private loadRisks(risks: Map<string, Risk[]>): void {
    const data = parseJsonFile(this.risksFile);
    const byOrg = typeof data === "object" && data !== null && !Array.isArray(data) ? (data as Record<string, unknown>) : null;
    if (!byOrg) throw new KeptStateError(`${this.risksFile} is not a risks file this service wrote`);
    for (const org of risks.keys()) {
      const list = byOrg[org] === undefined ? [] : recordsFile(byOrg[org], riskFromJson);
      if (!list) throw new KeptStateError(`${this.risksFile} is not a risks file this service wrote`);
      risks.set(org, list);
    }
  }

  private loadLedger(ledger: MutationLedger): void {
    const file = this.ledgerFile;
    const lines = readLines(file);
    const entries = lines.map((line) => parseLine(file, line, ledgerEntryFromJson));
    ledger.restore(entries);
    this.ledgerLines = entries.length;
    this.compactLedger(ledger);
  }

  /** Writes everything, as after a reset of the controls or on the first run. */
  keepAll(state: KeepableState): void {
    for (const org of state.meetings.keys()) {
      this.keepTranscripts(state, org);
      this.keepMeetingRecords(state, org);
    }
    for (const convo of state.conversations.all()) this.keepConversation(convo);
    this.keepRisks(state);
    this.rewriteLedger(state.ledger);
  }

  /** Keeps what an accepted write to `path` in `org` changed (vault files are kept as they are written). */
  afterWrite(state: KeepableState, org: string, path: string): void {
    if (path.startsWith("/api/mobile/meetings")) {
      this.keepTranscripts(state, org);
      // Transcript lines are appended on their own: the records are written only when they change.
      if (!path.endsWith("/transcript")) this.keepMeetingRecords(state, org);
    } else if (path.startsWith("/api/mobile/risks")) this.keepRisks(state);
    else if (path === "/api/desktop/chat" || path === "/api/mobile/chat") {
      // An answer updates its conversation last, so it is the organisation's newest.
      const newest = state.conversations.list(org)[0];
      if (newest) this.keepConversation(newest);
    }
  }

  /** Appends the transcript lines added since they were last kept. */
  private keepTranscripts(state: KeepableState, org: string): void {
    for (const record of state.meetings.get(org)?.all() ?? []) {
      const file = this.transcriptFile(org, record.meeting.id);
      const kept = this.keptSegments.get(file);
      const segments = record.transcript;
      // Transcripts only grow and are appended to; a transcript not written yet, or one that is
      // shorter than what was kept (a store put back to its seed), is written whole.
      if (kept === undefined || segments.length < kept) {
        writeFileAtomic(file, segments.map((s) => `${JSON.stringify(s)}\n`).join(""));
      } else if (segments.length > kept) {
        appendFileSync(file, segments.slice(kept).map((s) => `${JSON.stringify(s)}\n`).join(""));
      }
      this.keptSegments.set(file, segments.length);
    }
  }

  /** The organisation's meetings without their transcripts: what they are, their notes and their AI note. */
  private keepMeetingRecords(state: KeepableState, org: string): void {
    const records = state.meetings.get(org)?.all() ?? [];
    const meta = records.map(({ meeting, raw_notes, note, note_path }) => ({ meeting, raw_notes, note, note_path }));
    writeFileAtomic(this.meetingsFile(org), JSON.stringify({ records: meta }));
  }

  private keepConversation(convo: Conversation): void {
    writeFileAtomic(this.conversationFile(convo.chat_id), JSON.stringify(convo));
  }

  private keepRisks(state: KeepableState): void {
    writeFileAtomic(this.risksFile, JSON.stringify(Object.fromEntries(state.risks)));
  }

  /** Appends one remembered reply of a mutation id. */
  remember(entry: LedgerEntry, ledger: MutationLedger): void {
    appendFileSync(this.ledgerFile, `${JSON.stringify(ledgerEntryToJson(entry))}\n`);
    this.ledgerLines++;
    this.compactLedger(ledger);
  }

  /** The ledger remembers a bounded number of replies; its file is cut back to those once it holds twice as many. */
  private compactLedger(ledger: MutationLedger): void {
    if (this.ledgerLines > 2 * LEDGER_KEEP) this.rewriteLedger(ledger);
  }

  private rewriteLedger(ledger: MutationLedger): void {
    const entries = ledger.entries();
    writeFileAtomic(this.ledgerFile, entries.map((e) => `${JSON.stringify(ledgerEntryToJson(e))}\n`).join(""));
    this.ledgerLines = entries.length;
  }
}

function ledgerEntryToJson(entry: LedgerEntry) {
  const { key, fingerprint, reply } = entry;
  return { key, fingerprint, status: reply.status, headers: reply.headers, body: reply.body.toString("base64") };
}

function ledgerEntryFromJson(value: unknown): LedgerEntry | null {
  if (typeof value !== "object" || value === null) return null;
  const { key, fingerprint, status, headers, body } = value as Record<string, unknown>;
  if (typeof key !== "string" || typeof fingerprint !== "string" || typeof status !== "number" || typeof body !== "string") return null;
  if (typeof headers !== "object" || headers === null || Array.isArray(headers)) return null;
  const replyHeaders: Record<string, string> = {};
  for (const [name, text] of Object.entries(headers)) {
    if (typeof text !== "string") return null;
    replyHeaders[name] = text;
  }
  const reply: Reply = { status, headers: replyHeaders, body: Buffer.from(body, "base64") };
  return { key, fingerprint, reply };
}
