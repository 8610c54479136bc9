// The scripted enhancement: a Markdown meeting note written from the transcript and the
// typed notes without a model. The summary is extractive (the sentences that carry the
// meeting's most frequent words), action items are the sentences and note lines that
// commit someone to doing something, and decisions those that record an agreement.

export interface SummarySegment {
  speaker: string;
  text: string;
  ts: number;
}

export interface SummaryInput {
  title: string;
  date: string;
  template: string;
  attendees: string[];
  transcript: SummarySegment[];
  notes: string;
}

export interface SummaryResult {
  markdown: string;
  next_steps: string[];
}

const TEMPLATE_SECTIONS: Record<string, { label: string; summary: string }> = {
  default: { label: "General", summary: "Summary" },
  "1-1": { label: "1-on-1", summary: "Updates and blockers" },
  sales: { label: "Sales", summary: "Needs and objections" },
  standup: { label: "Standup", summary: "Done, next and blockers" },
};

const STOP_WORDS = new Set(
  ("a an and are as at be but by can do does for from has have he her his i if in into is it its just me my no not of on or our " +
    "so that the their them then there they this to up us was we were what when which who will with would you your yeah okay ok " +
    "um uh like also about than too very going get got").split(" "),
);

const ACTION_CUE = /\b(i'll|i will|we'll|we will|you'll|you will|let's|let us|need to|needs to|have to|has to|should|must|action( item)?:|todo:?|to do:|follow up|follow-up|next step)\b/i;
const DECISION_CUE = /\b(decided|agreed|agree on|we'll go with|we will go with|decision:|settled on)\b/i;
const CHECKLIST = /^\s*[-*]\s+\[[ xX]?\]\s+(.+?)\s*$/;
const MAX_ITEMS = 12;
const SUMMARY_SENTENCES = 3;

/** Sentences of a text: split after ".", "!" or "?" followed by white space. */
export function sentencesOf(text: string): string[] {
  return text
    .split(/(?<=[.!?])\s+/)
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

function wordsOf(sentence: string): string[] {
  return (sentence.toLowerCase().match(/[\p{L}\p{N}']+/gu) ?? []).filter((w) => w.length > 2 && !STOP_WORDS.has(w));
}

/** The `count` sentences whose words are the most frequent of the whole text, in their original order. */
export function keySentences(sentences: string[], count: number): string[] {
  const freq = new Map<string, number>();
  for (const s of sentences) for (const w of wordsOf(s)) freq.set(w, (freq.get(w) ?? 0) + 1);
  const scored = sentences.map((s, index) => {
    const words = wordsOf(s);
    const score = words.length === 0 ? 0 : words.reduce((n, w) => n + (freq.get(w) ?? 0), 0) / Math.sqrt(words.length);
    return { s, index, score };
  });
  return scored
    .filter((x) => x.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, count)
    .sort((a, b) => a.index - b.index)
    .map((x) => x.s);
}

/** One line of text, safe to put after a list marker: no line breaks, no leading box or marker. */
function oneLine(text: string): string {
  return text.replace(/\s+/g, " ").replace(/^[-*+]\s+(\[[ xX]?\]\s+)?/, "").trim();
}

/** An action item from a sentence: the cue words of a note ("TODO:", "Action:") dropped, first letter capitalised, no final full stop. */
export function actionText(sentence: string): string {
  const text = oneLine(sentence).replace(/^(action( item)?|todo|to do)\s*:?\s*/i, "").replace(/[.!]+$/, "").trim();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function pushUnique(list: string[], text: string): void {
  if (text === "" || list.length >= MAX_ITEMS) return;
  if (!list.some((t) => t.toLowerCase() === text.toLowerCase())) list.push(text);
}

export function summariseMeeting(input: SummaryInput): SummaryResult {
  const section = TEMPLATE_SECTIONS[input.template] ?? TEMPLATE_SECTIONS.default!;
  const spoken = input.transcript.flatMap((seg) => sentencesOf(seg.text).map((text) => ({ speaker: seg.speaker, text })));
  const noteLines = input.notes.split("\n").map((l) => l.replace(/\r$/, "")).filter((l) => l.trim() !== "");

  const actions: string[] = [];
  const points: string[] = [];
  for (const line of noteLines) {
    const box = CHECKLIST.exec(line);
    if (box) pushUnique(actions, actionText(box[1]!));
    else if (ACTION_CUE.test(line)) pushUnique(actions, actionText(line));
    else if (!/^\s*#/.test(line)) points.push(oneLine(line));
  }
  for (const s of spoken) if (ACTION_CUE.test(s.text)) pushUnique(actions, actionText(s.text));
  const decisions: string[] = [];
  for (const s of spoken) if (DECISION_CUE.test(s.text)) pushUnique(decisions, oneLine(s.text));

  const title = oneLine(input.title) || "Meeting";
  const meta = [input.date ? input.date.slice(0, 10) : "", section.label, input.attendees.length > 0 ? input.attendees.map(oneLine).join(", ") : ""]
    .filter((t) => t !== "")
    .join(" · ");
  const out: string[] = [`# ${title}`, "", `_${meta}_`, ""];
  if (spoken.length === 0 && noteLines.length === 0) {
    out.push("No transcript or notes were captured for this meeting.", "");
    return { markdown: out.join("\n"), next_steps: [] };
  }
  const summary = keySentences(spoken.map((s) => oneLine(s.text)), SUMMARY_SENTENCES);
  out.push(`## ${section.summary}`, "");
  if (summary.length > 0) out.push(...summary.map((s) => `- ${s}`));
  else out.push("- Nothing was said that could be summarised.");
  out.push("");
  if (points.length > 0) out.push("## From your notes", "", ...points.map((p) => `- ${p}`), "");
  if (decisions.length > 0) out.push("## Decisions", "", ...decisions.map((d) => `- ${d}`), "");
  out.push("## Action items", "");
  if (actions.length > 0) out.push(...actions.map((a) => `- [ ] ${a}`));
  else out.push("No action items were found.");
  out.push("");
  return { markdown: out.join("\n"), next_steps: actions };
}
