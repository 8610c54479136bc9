import { describe, expect, it } from "vitest";
import { buildPdfOutline, type PdfDestinations, type PdfOutlineItem } from "./pdfOutline";
import type { OutlineEntry } from "../viewerTypes";

const ref = (num: number) => ({ num, gen: 0 });

const doc: PdfDestinations = {
  getDestination: async (id) => (id === "named" ? [ref(30), { name: "XYZ" }] : id === "odd" ? ({} as unknown[]) : null),
  getPageIndex: async (r) => {
    if (r.num === 99) throw new Error("bad ref");
    return r.num / 10;
  },
};

const item = (title: string, dest: PdfOutlineItem["dest"], items: PdfOutlineItem[] = []): PdfOutlineItem => ({ title, dest, items });

describe("buildPdfOutline", () => {
  it("resolves explicit and named destinations and nests sub-items one level down", async () => {
    const list: OutlineEntry[] = [];
    let n = 0;
    await buildPdfOutline(
      doc,
      [
        item("Intro", [ref(0)], [item("Named", "named"), item("", [ref(10)])]),
        item("Broken ref", [ref(99)]),
        item("Missing", "nowhere"),
        item("Not a list", "odd"),
        item("No dest", null),
        item("Index dest", [4]),
      ],
      0,
      list,
      () => (n += 0.1),
    );
    const shape = (entries: OutlineEntry[]): unknown =>
      entries.map((e) => [e.title, e.level, e.page ?? null, ...(e.children ? [shape(e.children)] : [])]);
    expect(shape(list)).toEqual([
      ["Intro", 0, 1, [["Named", 1, 4], ["Untitled", 1, 2]]],
      ["Broken ref", 0, null],
      ["Missing", 0, null],
      ["Not a list", 0, null],
      ["No dest", 0, null],
      ["Index dest", 0, 5],
    ]);
    expect(list[0]!.id).toMatch(/^pdf-out-0-0-[0-9a-z]{1,5}$/);
    expect(list[0]!.children![1]!.id).toMatch(/^pdf-out-1-1-/);
    expect(new Set([list[0]!.id, list[1]!.id]).size).toBe(2);
  });
});
