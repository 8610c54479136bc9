import { describe, expect, it } from "vitest";
import { applyEditorOp, TableTemplate } from "./editorOps";

/** Selections are written into the text as «…»; a lone « is the caret. */
function parse(marked: string): { text: string; start: number; end: number } {
  const start = marked.indexOf("«");
  const withoutStart = marked.replace("«", "");
  const close = withoutStart.indexOf("»");
  const end = close < 0 ? start : close;
  return { text: withoutStart.replace("»", ""), start, end };
}

function show(text: string, start: number, end: number): string {
  return start === end ? text.slice(0, start) + "«" + text.slice(start) : text.slice(0, start) + "«" + text.slice(start, end) + "»" + text.slice(end);
}

describe("applyEditorOp", () => {
  const cases: Array<[string, string, string]> = [
    ["heading", "one\ntw«o»", "one\n## tw«o»"],
    ["heading", "## Ti«tle»", "Ti«tle»"],
    ["heading", "«## Title", "«Title"],
    ["heading", "a\n## «b", "a\n«b"],
    ["bullet", "«item", "- «item"],
    ["bullet", "- [ ] ta«sk", "[ ] ta«sk"],
    ["checkbox", "x\nta«sk»\ny", "x\n- [ ] ta«sk»\ny"],
    ["checkbox", "- [ ] «done", "«done"],
    ["bold", "a «word» b", "a **«word»** b"],
    ["bold", "a **«word»** b", "a «word» b"],
    ["bold", "a «**word**» b", "a «word» b"],
    ["bold", "a « b", "a **«bold text»** b"],
    ["italic", "«x»", "_«x»_"],
    ["italic", "«_x_»", "«x»"],
    ["code", "«one\ntwo»", "```\n«one\ntwo»\n```"],
    ["code", "say « now", "say `«code»` now"],
    ["code", "`«ls»`", "«ls»"],
    ["link", "see « here", "see [text](«https://») here"],
    ["link", "«docs»", "[docs](«https://»)"],
    ["table", "a«b»c", `a${TableTemplate}«c`],
    ["strike", "a«b»c", "a«b»c"],
  ];
  it.each(cases)("%s on %j gives %j", (kind, before, after) => {
    const { text, start, end } = parse(before);
    const edit = applyEditorOp(text, start, end, kind);
    expect(show(edit.text, edit.selStart, edit.selEnd)).toBe(after);
  });

  it("changes only the line holding the selection start", () => {
    const edit = applyEditorOp("first\nsecond\nthird", 8, 16, "bullet");
    expect(edit.text).toBe("first\n- second\nthird");
  });

  it("does not treat an unknown kind that names an object key as an operation", () => {
    expect(applyEditorOp("abc", 1, 2, "toString")).toEqual({ text: "abc", selStart: 1, selEnd: 2 });
  });
});
