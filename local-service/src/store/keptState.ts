// What the service accepted, kept on disk so a restarted service still has it: meetings (their
// transcripts as append-only lines), conversations, risks and the replies of mutation ids. The
// vault files are kept by the vault itself. Every file is replaced in one step or appended by
// whole lines, so a service killed at any moment leaves the last accepted state readable, and
// the files of one write go through its journal, so a write that fails leaves them as they were.
import { createHash } from "node:crypto";
import {
  existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, truncateSync, writeFileSync, type Stats,
} from "node:fs";
import { join } from "node:path";
import type { Reply } from "../http";
import type { Risk } from "../api/sampleData";
import { MeetingStore, type MeetingRecord } from "../api/meetingStore";
import type { ConversationStore, Conversation } from "../chat/conversations";
import type { LedgerEntry, MutationLedger } from "../control/idempotency";
import { meetingFromJson, recordsFile, riskFromJson, conversationFromJson, segmentFromJson, type KeptMeeting } from "./keptRecords";
import { writeFileAtomic } from "./atomicFile";
import { FileJournal, realDisk, type Disk } from "./fileJournal";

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

/** Written before the sample is kept on a first run and removed after, so a first run cut short seeds again. */
const SEEDING_MARK = ".seeding";

/** The text of a kept file; null when there is none. A link to nothing or a folder in its place is refused by name. */
function readBounded(file: string): string | null {
  let link: Stats;
  try {
    link = lstatSync(file);
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code === "ENOENT") return null;
    throw new KeptStateError(`${file} cannot be read: ${(err as Error).message}`);
  }
  let target: Stats;
  try {
    target = link.isSymbolicLink() ? statSync(file) : link;
  } catch {
    throw new KeptStateError(`${file} is a link to ${readlinkSync(file)}, which cannot be reached`);
  }
  if (target.isDirectory()) throw new KeptStateError(`${file} is a folder, not a file`);
  if (!target.isFile()) throw new KeptStateError(`${file} is not a file`);
  if (target.size > MAX_FILE_BYTES) throw new KeptStateError(`${file} is larger than this service ever writes`);
  try {
    return readFileSync(file, "utf8");
  } catch (err) {
    throw new KeptStateError(`${file} cannot be read: ${(err as Error).message}`);
  }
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

/** A name beside `file` for the bytes cut off its end, not taken yet. */
function cutFileFor(file: string): string {
  const stamp = new Date().toISOString().replace(/[:.]/g, "-");
  for (let n = 1; ; n++) {
    const candidate = `${file}.cut-${stamp}${n === 1 ? "" : `-${n}`}`;
    if (!existsSync(candidate)) return candidate;
  }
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

export interface KeptStateOptions {
  /** Where writes take room on the disk (tests put in one that runs out). */
  disk?: Disk;
  /** Told what the start repaired, such as a torn last line it cut off. */
  log?: (message: string) => void;
}

/** The files that hold the service's kept data in `dir`, found by name (links count, even broken ones). */
export function keptDataFiles(dir: string): string[] {
  const names = (folder: string) => {
    try {
      return readdirSync(folder);
    } catch {
      return [];
    }
  };
  return [
    ...names(dir).filter((n) => n === "risks.json" || n === "ledger.jsonl" || /^meetings-[0-9a-f]+\.json$/.test(n)).map((n) => join(dir, n)),
    ...names(join(dir, "conversations")).filter((n) => !n.startsWith(".") && n.endsWith(".json")).map((n) => join(dir, "conversations", n)),
    ...names(join(dir, "transcripts")).filter((n) => !n.startsWith(".") && n.endsWith(".jsonl")).map((n) => join(dir, "transcripts", n)),
  ];
}

/**
 * Whether `dir` is to be seeded with the sample: it holds none of the service's data, or a
 * seeding was cut short. A folder holding some data is never seeded again: a kind whose file is
 * missing is empty.
 */
export function needsSeed(dir: string): boolean {
  return existsSync(join(dir, SEEDING_MARK)) || keptDataFiles(dir).length === 0;
}

export class KeptState {
  /** Transcript segments already on disk, per meeting file. */
  private readonly keptSegments = new Map<string, number>();
  private ledgerLines = 0;
  /** Lines past the cutting point a failed cut waits for before it is tried again. */
  private cutPutOff = 0;
  private readonly disk: Disk;
  private readonly log: (message: string) => void;

  constructor(private readonly dir: string, options: KeptStateOptions = {}) {
    this.disk = options.disk ?? realDisk;
    this.log = options.log ?? ((message) => console.error(`local service: ${message}`));
    mkdirSync(join(dir, "conversations"), { recursive: true });
    mkdirSync(join(dir, "transcripts"), { recursive: true });
  }

  /** A journal for the files of one write, on this state's disk. */
  journal(): FileJournal {
    return new FileJournal(this.disk);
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
   * Replaces the seeded state with what an earlier run kept. A folder holding none of the
   * service's data keeps the seed, so its sample meetings and conversations stay as they were
   * first shown; a folder holding some keeps only what it holds.
   */
  loadInto(state: KeepableState): void {
    if (needsSeed(this.dir)) {
      const mark = join(this.dir, SEEDING_MARK);
      writeFileSync(mark, "");
      this.keepAll(state);
      rmSync(mark);
      return;
    }
    for (const org of state.meetings.keys()) state.meetings.set(org, this.loadMeetings(org));
    this.loadConversations(state.conversations);
    this.loadRisks(state.risks);
    this.loadLedger(state.ledger);
  }

  /**
   * The whole lines of an append-only file. A last line without its newline is what a service
   * killed while appending leaves: it is cut off, so the next append starts on a line of its
   * own, and the cut bytes are kept beside the file.
   */
  private readLines(file: string): string[] {
    const text = readBounded(file);
    if (text === null || text === "") return [];
    const end = text.lastIndexOf("\n");
    if (end < text.length - 1) {
      const whole = Buffer.byteLength(text.slice(0, end + 1));
      const cut = readFileSync(file).subarray(whole);
      const aside = cutFileFor(file);
      try {
        writeFileAtomic(aside, cut);
      } catch (err) {
        throw new KeptStateError(`${file} ends in a line without its end, and it could not be kept in ${aside} before cutting it off: ${(err as Error).message}`);
      }
      truncateSync(file, whole);
      this.log(`${file} ended in ${cut.length} bytes without a line end; they were cut off and kept in ${aside}`);
    }
    return end < 0 ? [] : text.slice(0, end).split("\n");
  }

  private loadMeetings(org: string): MeetingStore {
    const file = this.meetingsFile(org);
    const data = parseJsonFile(file);
    if (data === undefined) return new MeetingStore();
    const kept = recordsFile(data, meetingFromJson);
    if (!kept) throw new KeptStateError(`${file} is not a meetings file this service wrote`);
    const records: MeetingRecord[] = kept.map((m: KeptMeeting) => {
      const tfile = this.transcriptFile(org, m.meeting.id);
      const transcript = this.readLines(tfile).map((line) => parseLine(tfile, line, segmentFromJson));
      this.keptSegments.set(tfile, transcript.length);
      return { ...m, transcript };
    });
    return MeetingStore.restore(records);
  }

  private loadConversations(store: ConversationStore): void {
    const folder = join(this.dir, "conversations");
    const kept: Conversation[] = [];
    for (const name of readdirSync(folder).filter((n) => !n.startsWith(".") && n.endsWith(".json")).sort()) {
      const file = join(folder, name);
      const convo = conversationFromJson(parseJsonFile(file));
      if (!convo) throw new KeptStateError(`${file} is not a conversation this service wrote`);
      kept.push(convo);
    }
    store.replaceAll(kept);
  }

  private loadRisks(risks: Map<string, Risk[]>): void {
    const data = parseJsonFile(this.risksFile);
    if (data === undefined) {
      for (const org of risks.keys()) risks.set(org, []);
      return;
    }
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
    const lines = this.readLines(file);
    const entries = lines.map((line) => parseLine(file, line, ledgerEntryFromJson));
    ledger.restore(entries);
    this.ledgerLines = entries.length;
    this.compactLedger(ledger);
  }

  /** Writes everything, as after a reset of the controls or on the first run; a failure leaves the files as they were. */
  keepAll(state: KeepableState): void {
    const journal = this.journal();
    const segments = new Map(this.keptSegments);
    const ledgerLines = this.ledgerLines;
    journal.onUndo(() => {
      this.keptSegments.clear();
      for (const [file, count] of segments) this.keptSegments.set(file, count);
      this.ledgerLines = ledgerLines;
    });
    try {
      for (const org of state.meetings.keys()) {
        this.keepTranscripts(state, org, journal);
        this.keepMeetingRecords(state, org, journal);
      }
      for (const convo of state.conversations.all()) this.keepConversation(convo, journal);
      this.keepRisks(state, journal);
      const entries = state.ledger.entries();
      journal.replace(this.ledgerFile, entries.map((e) => `${JSON.stringify(ledgerEntryToJson(e))}\n`).join(""));
      this.ledgerLines = entries.length;
    } catch (err) {
      journal.undo();
      throw err;
    }
    journal.finish();
  }

  /**
   * Keeps what an accepted write to `path` in `org` changed, through the write's journal (vault
   * files are written through it by the vault itself).
   */
  afterWrite(state: KeepableState, org: string, path: string, journal: FileJournal): void {
    const kind = heldKindOf(path);
    if (kind === "meetings") {
      this.keepTranscripts(state, org, journal);
      // Transcript lines are appended on their own: the records are written only when they change.
      if (!path.endsWith("/transcript")) this.keepMeetingRecords(state, org, journal);
    } else if (kind === "risks") this.keepRisks(state, journal);
    else if (kind === "conversations") {
      // An answer updates its conversation last, so it is the organisation's newest.
      const newest = state.conversations.list(org)[0];
      if (newest) this.keepConversation(newest, journal);
    }
  }

  /** Appends the transcript lines added since they were last kept. */
  private keepTranscripts(state: KeepableState, org: string, journal: FileJournal): void {
    for (const record of state.meetings.get(org)?.all() ?? []) {
      const file = this.transcriptFile(org, record.meeting.id);
      const kept = this.keptSegments.get(file);
      const segments = record.transcript;
      // Transcripts only grow and are appended to; a transcript not written yet, or one that is
      // shorter than what was kept (a store put back to its seed), is written whole.
      if (kept === undefined || segments.length < kept) {
        journal.replace(file, segments.map((s) => `${JSON.stringify(s)}\n`).join(""));
      } else if (segments.length > kept) {
        journal.append(file, segments.slice(kept).map((s) => `${JSON.stringify(s)}\n`).join(""));
      } else {
        continue;
      }
      this.keptSegments.set(file, segments.length);
      journal.onUndo(() => (kept === undefined ? this.keptSegments.delete(file) : this.keptSegments.set(file, kept)));
    }
  }

  /** The organisation's meetings without their transcripts: what they are, their notes and their AI note. */
  private keepMeetingRecords(state: KeepableState, org: string, journal: FileJournal): void {
    const records = state.meetings.get(org)?.all() ?? [];
    const meta = records.map(({ meeting, raw_notes, note, note_path }) => ({ meeting, raw_notes, note, note_path }));
    journal.replace(this.meetingsFile(org), JSON.stringify({ records: meta }));
  }

  private keepConversation(convo: Conversation, journal: FileJournal): void {
    journal.replace(this.conversationFile(convo.chat_id), JSON.stringify(convo));
  }

  private keepRisks(state: KeepableState, journal: FileJournal): void {
    journal.replace(this.risksFile, JSON.stringify(Object.fromEntries(state.risks)));
  }

  /** Appends one remembered reply of a mutation id, as the last file change of its write. */
  remember(entry: LedgerEntry, journal: FileJournal): void {
    journal.append(this.ledgerFile, `${JSON.stringify(ledgerEntryToJson(entry))}\n`);
    this.ledgerLines++;
    journal.onUndo(() => this.ledgerLines--);
  }

  /**
   * The ledger remembers a bounded number of replies; its file is cut back to those once it holds
   * twice as many. A cut that fails leaves the longer file, which reads back the same, and is
   * tried again only after as many lines more, not on every write while the disk stays full.
   */
  compactLedger(ledger: MutationLedger): void {
    if (this.ledgerLines <= 2 * LEDGER_KEEP + this.cutPutOff) return;
    try {
      const entries = ledger.entries();
      writeFileAtomic(this.ledgerFile, entries.map((e) => `${JSON.stringify(ledgerEntryToJson(e))}\n`).join(""));
      this.ledgerLines = entries.length;
      this.cutPutOff = 0;
    } catch (err) {
      this.cutPutOff = this.ledgerLines - 2 * LEDGER_KEEP + LEDGER_KEEP;
      this.log(`${this.ledgerFile} could not be cut back (it stays longer): ${(err as Error).message}`);
    }
  }
}

/** What a write to `path` may change of what the service holds in memory (the rest are vault files). */
export function heldKindOf(path: string): "meetings" | "risks" | "conversations" | null {
  if (path.startsWith("/api/mobile/meetings")) return "meetings";
  if (path.startsWith("/api/mobile/risks")) return "risks";
  if (path === "/api/desktop/chat" || path === "/api/mobile/chat") return "conversations";
  return null;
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
