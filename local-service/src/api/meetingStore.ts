// The meetings of one organisation: the list entries plus what a capture sends (transcript,
// typed notes) and what enhancement writes (the note and its vault path).
import { meetings as sampleMeetings, type Meeting } from "./sampleData";
import type { SummarySegment } from "./meetingSummary";

export interface MeetingRecord {
  meeting: Meeting;
  transcript: SummarySegment[];
  raw_notes: string;
  note: string;
  note_path: string;
}

/** A transcript that grows past this many segments refuses more. */
export const MAX_SEGMENTS = 20_000;

export class MeetingStore {
  private readonly records: MeetingRecord[];
  private counter = 1000;

  constructor(seed: Meeting[] = []) {
    this.records = seed.map((meeting) => ({ meeting, transcript: [], raw_notes: "", note: "", note_path: "" }));
  }

  /** The sample organisation's store: the scheduled and finished sample meetings. */
  static sample(now: number): MeetingStore {
    return new MeetingStore(sampleMeetings(now));
  }

  /** A store holding records kept by an earlier run; new ids continue after the highest kept one. */
  static restore(records: MeetingRecord[]): MeetingStore {
    const store = new MeetingStore();
    store.records.push(...records);
    for (const r of records) {
      const n = /^mtg-(\d+)$/.exec(r.meeting.id);
      if (n) store.counter = Math.max(store.counter, Number(n[1]));
    }
    return store;
  }

  /**
   * A way back to the store as it is now, for a write whose files could not be kept: the
   * records, their fields and meetings, and their transcripts (which only grow) cut back.
   */
  checkpoint(): () => void {
    const records = [...this.records];
    const counter = this.counter;
    const fields = records.map((r) => ({ ...r, meeting: { ...r.meeting }, transcriptLength: r.transcript.length }));
    return () => {
      this.records.splice(0, this.records.length, ...records);
      this.counter = counter;
      records.forEach((record, i) => {
        const { meeting, transcriptLength, raw_notes, note, note_path } = fields[i]!;
        Object.assign(record.meeting, meeting);
        record.transcript.length = transcriptLength;
        Object.assign(record, { raw_notes, note, note_path });
      });
    };
  }

  /** Every record, newest first (the store's own order). */
  all(): readonly MeetingRecord[] {
    return this.records;
  }

  list(): Meeting[] {
    return this.records.map((r) => r.meeting);
  }

  get(id: string): MeetingRecord | undefined {
    return this.records.find((r) => r.meeting.id === id);
  }

  create(fields: { title: string; template: string; attendees: string[]; project_id: string; source: string }, now: number): MeetingRecord {
    const date = new Date(now);
    const meeting: Meeting = {
      id: `mtg-${++this.counter}`,
      title: fields.title,
      status: "live",
      date: date.toISOString(),
      time: date.toISOString().slice(11, 16),
      duration_min: 0,
      enhanced: false,
      template: fields.template,
      attendees: fields.attendees,
      who: fields.attendees.join(", "),
      project_id: fields.project_id,
    };
    const record: MeetingRecord = { meeting, transcript: [], raw_notes: "", note: "", note_path: "" };
    this.records.unshift(record);
    return record;
  }
}
