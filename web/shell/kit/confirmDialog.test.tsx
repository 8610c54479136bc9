// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { act } from "preact/test-utils";
import { confirmAction } from "./confirmDialog";

const dialog = () => document.querySelector<HTMLElement>(".zu-confirm");
const press = (key: string) =>
  act(() => {
    dialog()!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
  });

afterEach(() => {
  document.body.innerHTML = "";
});

describe("the app's confirmation", () => {
  it.each([
    ["the action button", () => act(() => document.querySelector<HTMLButtonElement>(".zu-confirm__ok")!.click()), true],
    ["Cancel", () => act(() => document.querySelector<HTMLButtonElement>(".zu-confirm__cancel")!.click()), false],
    ["Escape", () => press("Escape"), false],
    ["a press on the scrim", () => act(() => document.querySelector<HTMLElement>(".zu-confirm-scrim")!.click()), false],
  ])("answers %s with %s, closes and gives the focus back", async (_how, choose, expected) => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    let answer: Promise<boolean>;
    await act(() => {
      answer = confirmAction("Delete Welcome?");
    });
    expect(dialog()!.getAttribute("role")).toBe("alertdialog");
    expect(dialog()!.textContent).toContain("Delete Welcome?");
    expect(document.querySelector(".zu-confirm__ok")!.textContent).toBe("Delete");
    // The safe choice holds the focus at first.
    expect(document.activeElement?.className).toContain("zu-confirm__cancel");
    await choose();
    expect(await answer!).toBe(expected);
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("keeps Tab inside and names its action", async () => {
    let answer: Promise<boolean>;
    await act(() => {
      answer = confirmAction("Remove this conversation from your history?", "Remove");
    });
    const ok = document.querySelector<HTMLButtonElement>(".zu-confirm__ok")!;
    expect(ok.textContent).toBe("Remove");
    ok.focus();
    await press("Tab");
    expect(document.activeElement?.className).toContain("zu-confirm__cancel");
    await act(() => ok.click());
    expect(await answer!).toBe(true);
  });
});
