import { describe, expect, it } from "vitest";
import { dedupeCitations, fileFolder, fileTitle, followUpsFor, shortenExcerpt } from "./citations";
import { abbreviateDetail, resultCountText, toolStepsLabel } from "./toolStepsText";
import { historyMeta, relativeTime, visibleHistory, withHidden, withRename } from "./history";
import type { ToolCallStep } from "./chatTypes";

const step = (tool: string, running = false, summary = ""): ToolCallStep => ({ id: tool, tool, summary, detail: undefined, running });

describe("citations", () => {
  it("drops entries without a path and counts same path, range and page once", () => {
    const list = [
      null,
      { excerpt: "no path" },
      { path: "a.md", char_start: 1, char_end: 4, excerpt: "one" },
      { path: "a.md", char_start: 1, char_end: 4, excerpt: "two" },
      { path: "a.md", char_start: 1, char_end: 4, page: 2 },
      "junk",
      { path: "b.pdf", page: "3" },
    ];
    expect(dedupeCitations(list).map((c) => [c.path, c.excerpt, c.page])).toEqual([
      ["a.md", "one", undefined],
      ["a.md", undefined, 2],
      ["b.pdf", undefined, undefined],
    ]);
  });

  it.each([
    ["notes/2024/plan.md", "plan", "notes/2024"],
    ["readme", "readme", ""],
    ["/top.txt", "top", ""],
    ["dir/", "dir/", "dir"],
    ["archive.tar.gz", "archive.tar", ""],
    ["a/b/c.d-e", "c.d-e", "a/b"],
  ])("title and folder of %s", (path, title, folder) => {
    expect(fileTitle(path)).toBe(title);
    expect(fileFolder(path)).toBe(folder);
  });

  it("shortens long excerpts and collapses white space", () => {
    expect(shortenExcerpt("a\n\n  b")).toBe("a b");
    const long = shortenExcerpt("y".repeat(300));
    expect(long).toHaveLength(220);
    expect(long.endsWith("…")).toBe(true);
  });

  it("follow-ups depend on the citations", () => {
    expect(followUpsFor([])).toEqual(["Explain that more simply", "What should I do next?"]);
    expect(followUpsFor([{ path: "x/Roadmap.md" }, { path: "y.md" }])).toEqual([
      "Go deeper on Roadmap",
      "Compare the sources you found",
      "Explain that more simply",
      "What should I do next?",
    ]);
  });
});

describe("tool steps text", () => {
  it.each([
    [[step("search_vault", true, "Searching for risks")], "Searching for risks"],
    [[step("search_vault"), step("read_vault_file", true)], "Working…"],
    [[step("search_vault"), step("search_vault"), step("read_vault_file")], "3 steps · searched 2× · read 1×"],
    [[step("list_vault_dir")], "1 step · listed 1×"],
    [[step("write_vault_file")], "1 step · used vault tools"],
  ])("label %#", (steps, label) => {
    expect(toolStepsLabel(steps)).toBe(label);
  });

  it.each([
    ["plain text detail", "plain text detail"],
    ["z".repeat(200), "z".repeat(120)],
    [{ q: "risks", path: "notes/a.md", other: 1, query: "" }, "path: notes/a.md  q: risks"],
    [{ dir: "w".repeat(100) }, "dir: " + "w".repeat(80)],
    [null, ""],
    [42, ""],
    [{ path: { nested: true } }, 'path: {"nested":true}'],
  ])("detail %#", (detail, text) => {
    expect(abbreviateDetail(detail)).toBe(text);
  });

  it("counts results", () => {
    expect([undefined, 0, 1, 5].map(resultCountText)).toEqual(["", "", " · 1 result", " · 5 results"]);
  });
});

describe("history", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    [undefined, ""],
    ["not a date", ""],
    ["2026-03-10T12:05:00Z", "just now"],
    ["2026-03-10T11:59:30Z", "just now"],
    ["2026-03-10T11:15:00Z", "45m ago"],
    ["2026-03-10T07:00:00Z", "5h ago"],
    ["2026-03-07T12:00:00Z", "3d ago"],
  ])("relative time of %s", (date, text) => {
    expect(relativeTime(date, now)).toBe(text);
  });

  it("meta line", () => {
    expect(historyMeta({ chat_id: "c", llm_label: "Anthropic", turn_count: 4, updated_at: "2026-03-10T11:59:00Z" }, now)).toBe(
      "Anthropic · 4 turns · 1m ago",
    );
    expect(historyMeta({ chat_id: "c", turn_count: 0 }, now)).toBe("");
  });

  it("renames, removals and search", () => {
    const entries = [
      { chat_id: "a", title: "Budget review" },
      { chat_id: "b", title: "" },
      { chat_id: "c", title: "Release notes" },
    ];
    let prefs = { renames: {}, hidden: [] as string[] };
    prefs = withRename(prefs, "a", "  Money talk ");
    prefs = withHidden(prefs, "c");
    expect(visibleHistory(entries, prefs, "").map((e) => e.chat_id)).toEqual(["a", "b"]);
    expect(visibleHistory(entries, prefs, "MONEY").map((e) => e.chat_id)).toEqual(["a"]);
    expect(visibleHistory(entries, prefs, "untitled").map((e) => e.chat_id)).toEqual(["b"]);
    prefs = withRename(prefs, "a", "   ");
    expect(visibleHistory(entries, prefs, "budget").map((e) => e.chat_id)).toEqual(["a"]);
  });
});
