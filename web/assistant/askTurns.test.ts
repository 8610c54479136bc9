import { describe, expect, it } from "vitest";
import { answerTurn, newTurnId, resetForRetry, turnsFromDetail, userTurn, withToolCall, withToolResult } from "./askTurns";
import type { ToolCallStep } from "./chatTypes";

const step = (id: string, tool: string, running = true): ToolCallStep => ({ id, tool, summary: "", detail: null, running });

describe("turn builders", () => {
  it("an answer carries its model's label and tools; without a model it has neither", () => {
    const answer = answerTurn("a1", { id: "m1", name: "claude-3-opus", provider: "anthropic" });
    expect(answer).toMatchObject({ id: "a1", role: "assistant", text: "", llmId: "m1", llmLabel: "Anthropic", toolsCapable: true, streaming: true });
    expect(answerTurn("a2", undefined)).toMatchObject({ llmId: "", llmLabel: "", toolsCapable: false, streaming: true });
    expect(userTurn("u1", "hi")).toMatchObject({ role: "user", text: "hi", streaming: false });
  });

  it("a retry empties the answer but keeps its id and model", () => {
    const used = {
      ...answerTurn("a1", { id: "m1", name: "gpt-4o", provider: "openai" }),
      text: "partial",
      tools: [step("t", "search")],
      citations: [{ path: "a.md" }],
      grounded: true,
      streaming: false,
      failed: true,
      followups: ["more"],
    };
    expect(resetForRetry(used)).toEqual({ ...answerTurn("a1", { id: "m1", name: "gpt-4o", provider: "openai" }) });
  });

  it.each([
    ["closes the last running call of the tool", [step("1", "search"), step("2", "search"), step("3", "read")], "search", ["1:run", "2:3", "3:run"]],
    ["skips calls already finished", [step("1", "search"), step("2", "search", false)], "search", ["1:3", "2:done"]],
    ["leaves the turn alone without a running call", [step("1", "read")], "search", ["1:run"]],
  ])("a tool result %s", (_name, tools, tool, expected) => {
    let turn = answerTurn("a", undefined);
    for (const t of tools) turn = withToolCall(turn, t);
    const after = withToolResult(turn, tool, 3);
    expect(after.tools.map((s) => `${s.id}:${s.running ? "run" : (s.count ?? "done")}`)).toEqual(expected);
    expect(turn.tools.every((s, i) => s.running === tools[i]!.running)).toBe(true);
  });

  it("a loaded conversation's turns keep role, text and the answer's model label", () => {
    let n = 0;
    const turns = turnsFromDetail(
      { messages: [{ role: "user", content: "q", llm_label: "ignored" }, { role: "assistant", content: "a", llm_label: "OpenAI" }] },
      () => `id${n++}`,
    );
    expect(turns.map((t) => [t.id, t.role, t.text, t.llmLabel, t.toolsCapable, t.streaming])).toEqual([
      ["id0", "user", "q", "", true, false],
      ["id1", "assistant", "a", "OpenAI", true, false],
    ]);
  });

  it("ids made in the same millisecond differ", () => {
    expect(newTurnId(5)).not.toBe(newTurnId(5));
  });
});
