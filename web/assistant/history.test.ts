import { describe, expect, it } from "vitest";
import { historyFromReply, historyMeta, shownTitle, visibleHistory } from "./history";

const now = Date.parse("2026-03-10T12:00:00Z");
const noPrefs = { renames: {}, hidden: [] };

describe("history entries from the server", () => {
  it.each([
    ["text fields", { chat_id: "c", title: "Budget", llm_label: "Anthropic", turn_count: 2 }, "Budget", "Anthropic · 2 turns · "],
    ["a numeric title", { chat_id: "c", title: 42 }, "42", ""],
    ["a boolean title", { chat_id: "c", title: true }, "true", ""],
    ["an object title", { chat_id: "c", title: { text: "x" } }, "Untitled chat", ""],
    ["a list title", { chat_id: "c", title: ["a"] }, "Untitled chat", ""],
    ["an object model label", { chat_id: "c", llm_label: { name: "x" } }, "Untitled chat", ""],
    ["a numeric model label", { chat_id: "c", llm_label: 7 }, "Untitled chat", "7 · "],
    ["a turn count as text", { chat_id: "c", turn_count: "3" }, "Untitled chat", "3 turns · "],
    ["a turn count that is no number", { chat_id: "c", turn_count: { n: 3 } }, "Untitled chat", ""],
    ["a date that is no text", { chat_id: "c", updated_at: { at: 1 } }, "Untitled chat", ""],
    ["a numeric chat id", { chat_id: 17, title: "t" }, "t", ""],
  ])("%s", (_name, raw, title, meta) => {
    const entries = historyFromReply({ sessions: [raw] });
    expect(entries).toHaveLength(1);
    const [entry] = entries;
    expect(shownTitle(entry!, noPrefs)).toBe(title);
    expect(historyMeta(entry!, now)).toBe(meta);
    // The drawer's search runs over every row while rendering; it must never throw.
    expect(visibleHistory(entries, noPrefs, "x")).toBeInstanceOf(Array);
  });

  it.each([
    ["no sessions list", {}],
    ["sessions that is no list", { sessions: "many" }],
    ["rows that are no objects", { sessions: [null, 3, "c"] }],
    ["rows without a chat id", { sessions: [{ title: "t" }, { chat_id: "" }, { chat_id: { id: 1 } }] }],
  ])("drops %s", (_name, reply) => {
    expect(historyFromReply(reply)).toEqual([]);
  });
});
