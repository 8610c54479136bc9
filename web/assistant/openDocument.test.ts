import { expect, it } from "vitest";
import { documentRequest, openDocument } from "./openDocument";

it("every request is a new object with the next nonce, even for the same path", () => {
  const seen: unknown[] = [];
  const stop = documentRequest.subscribe((r) => seen.push(r));
  openDocument("notes/a.md", { page: 3, search: "passage" });
  openDocument("notes/a.md");
  stop();
  const [first, second] = seen.slice(1) as Array<{ nonce: number; path: string; page?: number; search?: string }>;
  expect(first).toMatchObject({ path: "notes/a.md", page: 3, search: "passage" });
  expect(second).toMatchObject({ path: "notes/a.md", page: undefined, search: undefined });
  expect(second!.nonce).toBe(first!.nonce + 1);
  expect(second).not.toBe(first);
});
