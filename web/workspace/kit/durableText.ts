/**
 * The one write path of the editors that write a whole text to one target (a note, a list, a
 * planner page, a meeting's notes):
 *
 * - every change is kept in local storage as soon as it is drawn (core/keptWrites), and the
 *   kept copy is dropped only when the service accepted exactly that text;
 * - a text counts as known from the moment it is sent, not when the reply comes: a write whose
 *   reply never came (a reload, a cut connection) may still have landed, and finding it on the
 *   service later is not a change made elsewhere;
 * - a write first reads the service's text: when it is neither what this writer read nor one
 *   it sent, the file changed elsewhere, so nothing is overwritten: the person's text goes
 *   to a copy next to it, the editor takes the service's text, and the person is told;
 * - whatever the person made before the editor showed the service's text was made on the old
 *   text: the newest of it goes to the same copy (rewritten), and the editor drops the rest,
 *   so none of it is written over the service's text; what they make afterwards is written
 *   as usual;
 * - a write the client core queued (offline) counts as saved later; it carries the texts its
 *   writer knew, so the outbox, replaying it, makes the same check and keeps both texts too,
 *   and what becomes of it reaches the editor through `follow`;
 * - leaving the page sends the unwritten text with one prepared keepalive request, which
 *   has no time to read first: it names the texts this writer knew, so the service refuses it
 *   over a text changed elsewhere, and the next open keeps both texts;
 * - a write that failed and is left behind goes to the outbox, which retries it;
 * - opening the target again finds a kept text the service lacks and sends it again (or,
 *   when the service changed meanwhile, keeps both).
 */
import { DEFAULT_TEXT_TYPE, OfflineQueuedError, prepareLeaveWrites, queueWrite, sendOnLeave } from "../../core/api";
import { dropKept, dropKeptIfAccepted, keepWrite, keptVerdict, KNOWN_TEXTS, readKept, textPrint, withKnown, type KeptVerdict } from "../../core/keptWrites";
import { newMutationId } from "../../core/mutationId";
import { watchWriteTarget } from "../../core/outboxReplay";
import { noteWriteBase } from "../../core/writeBases";

export interface DurableTextDeps {
  /** The API path the text is PUT to; it also names the kept copy. */
  endpoint: string;
  contentType?: string;
  /** The service's text now ("" when there is none); without it a write is not checked for changes made elsewhere. */
  read?(): Promise<string>;
  /** Writes the text; a write the client core queued fails with `OfflineQueuedError`. */
  put(text: string): Promise<void>;
  /**
   * Saves the person's text next to the target when the target changed elsewhere; resolves
   * with where it went. With `at`, rewrites that copy (one this writer made a moment ago).
   */
  keepCopy?(mine: string, at?: string): Promise<string>;
  /** The vault file the target is: with it, writes left to the outbox are checked the same way before they are replayed. */
  file?: string;
}

/** What the outbox did with this target's queued text. */
export interface QueuedFollower {
  /** The service accepted the text (or already held it). */
  saved?(text: string): void;
  /** The file had changed elsewhere: the queued text went to a copy, the service keeps `theirs`. */
  conflict?(conflict: WriteConflict): void;
  /** The service refused the write for good. */
  refused?(): void;
}

/** The service's text changed since it was read: `theirs` is now on the service, `copy` holds the person's text. */
export interface WriteConflict {
  theirs: string;
  copy: string;
}

/**
 * "superseded": while the text was being checked, the outbox kept this writer's queued text in a
 * copy and the editor took the service's text; this text was made before that, so it was not
 * written (the editor put its newest such text into the copy, see `keepInCopy`).
 */
export type DurableOutcome = "saved" | "queued" | "superseded" | WriteConflict;

export interface OpenedText {
  /** The text to show. */
  text: string;
  /** "resend": `text` is a kept change the service lacks and should be written; "conflict": see `conflict`. */
  verdict: KeptVerdict;
  /** Present when a kept text and a newer service text were both kept. */
  conflict?: Promise<WriteConflict>;
}

export interface DurableText {
  /** Takes the service's text as read; returns what to show. */
  opened(service: string): OpenedText;
  /** Keeps a change at once. */
  changed(text: string): void;
  /**
   * A change whose write failed was taken back on screen: the kept copy follows, so it is not
   * sent again later. After `leave` the person never saw it taken back (the page was going
   * away), so the text the page left with stays kept until the next change.
   */
  reverted(text: string): void;
  /**
   * Writes a text unless the target changed elsewhere. `newest` gives the person's newest
   * text (written or not): when the target changed elsewhere, that text rather than `text`
   * is what the copy ends up holding, and the editor, taking the service's text, drops its
   * unwritten text in the same turn.
   */
  write(text: string, newest?: () => string): Promise<DurableOutcome>;
  /**
   * The person's newest text from before the editor took the service's text on the outbox's
   * word (`follow`): it goes to that conflict's copy, rewritten, and never to the target.
   */
  keepInCopy(text: string, conflict: WriteConflict): Promise<void>;
  /** Synchronous, for page hide: sends the text when it is not known to be on the service. */
  leave(text: string): void;
  /** Puts a text whose write failed into the outbox; resolves when it is queued. */
  leaveFailed(text: string): Promise<void>;
  /** Follows what the outbox does with this target's queued writes; returns the unsubscribe operation. */
  follow(follower: QueuedFollower): () => void;
}

export function isWriteConflict(outcome: unknown): outcome is WriteConflict {
  return typeof outcome === "object" && outcome !== null && "theirs" in outcome && "copy" in outcome;
}

export function createDurableText(deps: DurableTextDeps): DurableText {
  const contentType = deps.contentType ?? DEFAULT_TEXT_TYPE;
  let known: string[] = [];
  /** The last text the service accepted or the outbox took, so leaving need not send it again. */
  let sent: string | null = null;
  /** The text this writer kept last: another tab of the same browser may have kept its own since. */
  let keptText: string | null = null;
  /** True from `leave` until the next change. */
  let left = false;
  /** Names this writer's queued texts: a later one replaces them, another writer's (another tab) does not. */
  const writer = newMutationId();
  void prepareLeaveWrites();

  const keep = (text: string) => {
    keptText = text;
    keepWrite(deps.endpoint, text, known);
  };
  /** A write that the client core may queue carries what this writer knows. */
  const noteBase = () => {
    if (deps.file) noteWriteBase(deps.endpoint, { file: deps.file, prints: known, writer });
  };
  /** A text goes out: the service may hold it from now on, whatever the reply, so the kept copy knows it at once. */
  const sending = (text: string) => {
    known = withKnown(known, text);
    noteBase();
    if (keptText !== null && readKept(deps.endpoint)?.text === keptText) keep(keptText);
  };
  const remember = (text: string) => {
    known = withKnown(known, text);
    sent = text;
  };
  /** Counts the times the outbox kept this writer's queued text in a copy and the editor took the service's text. */
  let takenTheirs = 0;

  const conflictWith = async (mine: string, theirs: string, newest?: () => string): Promise<WriteConflict> => {
    if (!deps.keepCopy) throw new Error("no place to keep a second text");
    const copy = await deps.keepCopy(mine);
    // Typed while the check and the copy were out: made on the old text, so it joins the copy.
    // The last look and the return are in one turn, so nothing typed falls between them.
    for (let copied = mine, latest = newest?.(); latest !== undefined && latest !== copied; latest = newest?.()) {
      await rewriteCopy(copy, latest);
      copied = latest;
    }
    known = withKnown([], theirs);
    sent = theirs;
    dropKept(deps.endpoint);
    return { theirs, copy };
  };

  const rewriteCopy = async (copy: string, text: string) => {
    try {
      await deps.keepCopy!(text, copy);
    } catch (error) {
      // Queued: the outbox delivers it. Any other failure fails the write before anything is
      // taken, so the next try finds the change again and keeps the newest text in a copy.
      if (!(error instanceof OfflineQueuedError)) throw error;
    }
  };

  return {
    opened(service) {
      const kept = readKept(deps.endpoint);
      known = withKnown(known, service);
      sent = service;
      const verdict = keptVerdict(kept, service);
      if (verdict === "none") {
        dropKept(deps.endpoint);
        return { text: service, verdict };
      }
      if (verdict === "resend") {
        // The kept text was made on the texts its writer knew (this page before a reload): its
        // own earlier text, still queued and replayed after this read, is not a change made elsewhere.
        known = [...kept!.known.filter((print) => !known.includes(print)), ...known].slice(-KNOWN_TEXTS);
        keep(kept!.text);
        return { text: kept!.text, verdict };
      }
      // Without a place for a second text the kept one stays stored, and the service's is shown.
      if (!deps.keepCopy) return { text: service, verdict: "none" };
      return { text: service, verdict, conflict: conflictWith(kept!.text, service) };
    },
    changed(text) {
      left = false;
      keep(text);
    },
    reverted(text) {
      if (!left) keep(text);
    },
    async write(text, newest) {
      const takenAtStart = takenTheirs;
      let service: string | null = null;
      try {
        if (deps.read && deps.keepCopy) service = await deps.read();
      } catch {
        // Unreachable or unreadable: the write itself decides (offline, it is queued).
      }
      if (takenTheirs !== takenAtStart) return "superseded";
      if (service !== null && service !== text && !known.includes(textPrint(service))) {
        return conflictWith(text, service, newest);
      }
      sending(text);
      try {
        await deps.put(text);
      } catch (error) {
        if (!(error instanceof OfflineQueuedError)) throw error;
        remember(text);
        keep(text);
        return "queued";
      }
      remember(text);
      dropKeptIfAccepted(deps.endpoint, text);
      return "saved";
    },
    async keepInCopy(text, conflict) {
      try {
        await rewriteCopy(conflict.copy, text);
      } catch (error) {
        // Kept here as a change made on an older text: the next open of the target keeps it in a copy.
        keptText = text;
        keepWrite(deps.endpoint, text, []);
        throw error;
      }
      // In the copy now: kept here as well, the next open would take it for a change of its own.
      dropKeptIfAccepted(deps.endpoint, text);
    },
    leave(text) {
      left = true;
      if (text === sent) return;
      // The write carries the texts this writer knew: the service refuses it over a text changed
      // elsewhere, and the kept text, which knows them too, goes to a copy at the next open.
      const base = deps.file ? known : undefined;
      known = withKnown(known, text);
      keep(text);
      sendOnLeave("PUT", deps.endpoint, text, contentType, newMutationId(), base);
    },
    async leaveFailed(text) {
      known = withKnown(known, text);
      noteBase();
      keep(text);
      await queueWrite("PUT", deps.endpoint, text, contentType, newMutationId());
      remember(text);
    },
    follow(follower) {
      return watchWriteTarget(deps.endpoint, (news) => {
        if (news.kind === "delivered") {
          // The outbox is shared by the origin's pages: a text this writer never sent is another
          // page's, a change made elsewhere that a later write of this one must not overwrite.
          if (news.text === null || !known.includes(textPrint(news.text))) return;
          remember(news.text);
          dropKeptIfAccepted(deps.endpoint, news.text);
          follower.saved?.(news.text);
        } else if (news.kind === "copied") {
          // Another page's text went to the copy: this page's own text is not in it, and its
          // next write finds the file changed elsewhere and keeps its text in a copy of its own.
          if (news.text !== null && !known.includes(textPrint(news.text))) return;
          takenTheirs += 1;
          known = withKnown([], news.theirs);
          sent = news.theirs;
          follower.conflict?.({ theirs: news.theirs, copy: news.copy });
        } else {
          follower.refused?.();
        }
      });
    },
  };
}

export { conflictCopyStem, conflictText } from "../../core/conflictCopies";
