import { describe, expect, it } from "vitest";
import { loading, ready } from "../core/loaded";
import { heldWhileReading, listingFor } from "./useFolderListing";

const notes = { prefix: "notes", listing: ready([{ name: "a.md", path: "notes/a.md", is_dir: false }]) };

describe("a folder listing while its folder is read", () => {
  it.each([
    ["the folder shown is read again: its nodes stay", notes, "notes", notes.listing],
    ["another folder: loading, never the previous folder's nodes", notes, "notes/research", loading],
    ["the first read: loading", { prefix: null, listing: loading }, "notes", loading],
    ["a folder whose last read failed: loading again", { prefix: "notes", listing: { state: "failed" as const, message: "api 500" } }, "notes", loading],
  ])("%s", (_case, held, prefix, shown) => {
    expect(listingFor(heldWhileReading(held, prefix), prefix)).toEqual(shown);
  });

  it("a component that lists no folder (a tag, recent files) gets no folder's nodes", () => {
    expect(listingFor(notes, null)).toEqual(loading);
  });
});
