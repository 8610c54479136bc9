import { describe, expect, it } from "vitest";
import { nextStepsCount, normalizeNextSteps } from "./nextSteps";
import { firstField, textOf } from "../../core/fields";

describe("normalizeNextSteps", () => {
  it("reads the standard reply: groups of items, then top-level items", () => {
    const reply = {
      groups: [
        { label: "Today", items: [{ text: "Write brief", due: "Today 14:00", checked: false }] },
        { label: "Later", items: [{ text: "Ship", checked: true }] },
      ],
      items: [{ text: "Loose end" }],
    };
    expect(normalizeNextSteps(reply)).toEqual([
      { text: "Write brief", due: "Today 14:00", done: false },
      { text: "Ship", due: "", done: true },
      { text: "Loose end", due: "", done: false },
    ]);
  });

  it("reads sections with tasks using title and checked like the standard reply", () => {
    const reply = { sections: [{ tasks: [{ title: "Call Ana", checked: "true", when: "today" }, { title: "Plan", checked: false }] }] };
    expect(normalizeNextSteps(reply)).toEqual([
      { text: "Call Ana", due: "today", done: true },
      { text: "Plan", due: "", done: false },
    ]);
  });

  it.each([
    ["steps under groups with label and date", { groups: [{ steps: [{ label: "A", date: "Mon" }] }] }, [{ text: "A", due: "Mon", done: false }]],
    ["name and completed", { items: [{ name: "B", completed: true }] }, [{ text: "B", due: "", done: true }]],
    ["task field", { items: [{ task: "C" }] }, [{ text: "C", due: "", done: false }]],
    ["numbers are text", { items: [{ text: 42, due: 3 }] }, [{ text: "42", due: "3", done: false }]],
  ])("%s", (_name, reply, expected) => {
    expect(normalizeNextSteps(reply)).toEqual(expected);
  });

  it.each([
    ["done as 1 is not done", { items: [{ text: "x", done: 1 }] }, false],
    ["done as 'yes' is not done", { items: [{ text: "x", done: "yes" }] }, false],
    ["null done falls through to checked", { items: [{ text: "x", done: null, checked: true }] }, true],
    ["done false wins over checked true", { items: [{ text: "x", done: false, checked: true }] }, false],
  ])("%s", (_name, reply, done) => {
    expect(normalizeNextSteps(reply)[0].done).toBe(done);
  });

  it.each([
    ["null", null],
    ["a text", "nope"],
    ["groups as an object", { groups: { a: 1 } }],
    ["items as a number", { groups: [{ items: 5 }], items: "x" }],
    ["entries that are not records", { groups: [null, 3, "s"], items: [null, [], "t"] }],
    ["items without any text", { items: [{ due: "today" }, { text: "" }, { text: {} }] }],
  ])("odd reply (%s) gives no items and does not throw", (_name, reply) => {
    expect(normalizeNextSteps(reply)).toEqual([]);
  });
});

describe("nextStepsCount", () => {
  it.each([
    ["count when not 0", { count: 7, groups: [{ items: [1] }] }, 7],
    ["numeric text count", { count: "3" }, 3],
    ["count 0 sums the groups' items, else steps", { count: 0, groups: [{ items: [1, 2] }, { steps: [1] }] }, 3],
    ["no count", { groups: [{ items: [1] }] }, 1],
    ["sections are not counted", { sections: [{ items: [1] }] }, 0],
    ["not a record", [], 0],
  ])("%s", (_name, reply, expected) => {
    expect(nextStepsCount(reply)).toBe(expected);
  });
});

describe("field text", () => {
  it.each([
    [["Ana", "Ben"], "Ana, Ben"],
    [[{ name: "Ana" }, { email: "b@x" }, {}], "Ana, b@x"],
    [12, "12"],
    [Number.NaN, ""],
    [true, "true"],
    [{ nested: { deep: 1 } }, ""],
    [null, ""],
  ])("textOf(%j) is %j", (value, text) => {
    expect(textOf(value)).toBe(text);
  });

  it("firstField skips empty values and tolerates non-records", () => {
    expect(firstField({ who: "", attendees: ["A", "B"] }, ["who", "attendees"])).toBe("A, B");
    expect(firstField("text", ["x"])).toBe("");
  });
});
