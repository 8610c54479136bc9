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
      { random: () => (n += 0.1) },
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

  it("asks for pages in batches, each after the hook lets it", async () => {
    const asked: number[] = [];
    const counting: PdfDestinations = { ...doc, getPageIndex: async (r) => (asked.push(r.num), r.num) };
    let release!: () => void;
    const hold = new Promise<void>((resolve) => (release = resolve));
    let batches = 0;
    const list: OutlineEntry[] = [];
    const building = buildPdfOutline(counting, [1, 2, 3, 4, 5].map((n) => item(`P${n}`, [ref(n)])), 0, list, {
      batchSize: 2,
      beforeBatch: async () => {
        batches += 1;
        if (batches === 2) await hold;
      },
    });
    await new Promise((resolve) => setTimeout(resolve, 10));
    // Held before its second batch: only the first two pages were asked for.
    expect(asked).toEqual([1, 2]);
    release();
    await building;
    expect([asked, batches]).toEqual([[1, 2, 3, 4, 5], 3]);
    expect(list.map((e) => e.page)).toEqual([2, 3, 4, 5, 6]);
  });
});
