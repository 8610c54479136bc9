// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  chooseCommand,
  chooseSelected,
  closePalette,
  handlePaletteKey,
  moveSelection,
  openPalette,
  paletteCommands,
  paletteLevels,
  paletteOpen,
  paletteQuery,
  registerCommands,
  selectedIndex,
  setPaletteQuery,
  shownCommands,
  type PaletteCommand,
} from "./commands";
import { registerShellCommands } from "./shellCommands";

const cmd = (id: string, title: string, run: () => unknown = () => {}): PaletteCommand => ({ id, title, kind: "action", group: "Test", run });
const key = (k: string, ctrlKey = false) => ({ key: k, ctrlKey, preventDefault: vi.fn() });

beforeEach(() => {
  paletteCommands.value = [];
  paletteOpen.value = false;
  document.body.innerHTML = "";
});

describe("registerCommands", () => {
  it("replaces an id in place and appends new ids", () => {
    registerCommands([cmd("a", "A"), cmd("b", "B")]);
    registerCommands([cmd("c", "C"), cmd("a", "A2")]);
    expect(paletteCommands.value.map((c) => c.title)).toEqual(["A2", "B", "C"]);
  });

  it("the shell's 22 commands register once however often the shell starts", () => {
    registerShellCommands();
    registerShellCommands();
    const ids = paletteCommands.value.map((c) => c.id);
    expect(ids).toHaveLength(22);
    expect(ids.slice(0, 3)).toEqual(["nav:home", "nav:ask", "nav:notes"]);
    expect(ids.slice(10, 13)).toEqual(["act:ask", "act:meeting", "act:note"]);
    expect(ids.at(-1)).toBe("accent:red");
  });
});

describe("selection and keys", () => {
  beforeEach(() => {
    registerCommands([cmd("1", "Notes"), cmd("2", "New note"), cmd("3", "Lists")]);
    openPalette();
  });

  it("arrows stay inside the rows; Control+N and Control+P move too", () => {
    moveSelection(-1);
    expect(selectedIndex.value).toBe(0);
    const down = key("ArrowDown");
    for (let i = 0; i < 5; i++) handlePaletteKey(down);
    expect(selectedIndex.value).toBe(2);
    expect(down.preventDefault).toHaveBeenCalled();
    handlePaletteKey(key("p", true));
    expect(selectedIndex.value).toBe(1);
    handlePaletteKey(key("n", true));
    expect(selectedIndex.value).toBe(2);
  });

  it("the selection is clamped when the list shrinks", () => {
    moveSelection(1);
    moveSelection(1);
    paletteCommands.value = paletteCommands.value.slice(0, 1);
    expect(selectedIndex.value).toBe(0);
    paletteCommands.value = [];
    expect(selectedIndex.value).toBe(-1);
  });

  it("typing selects the first row; Enter with no rows does nothing and keeps the palette open", () => {
    moveSelection(1);
    setPaletteQuery("zz");
    expect(shownCommands.value).toEqual([]);
    handlePaletteKey(key("Enter"));
    expect(paletteOpen.value).toBe(true);
  });

  it("Backspace in an empty query at the top level keeps the palette open", () => {
    const backspace = key("Backspace");
    expect(handlePaletteKey(backspace)).toBe(false);
    expect(backspace.preventDefault).not.toHaveBeenCalled();
    expect(paletteOpen.value).toBe(true);
  });

  it("other keys are left to the input", () => {
    expect(handlePaletteKey(key("a"))).toBe(false);
  });
});

describe("choosing", () => {
  it("a command with children enters a level; Backspace leaves it", () => {
    const child = cmd("child", "Child");
    registerCommands([{ ...cmd("parent", "Parent"), children: () => [child] }]);
    openPalette();
    setPaletteQuery("par");
    chooseSelected();
    expect(paletteLevels.value.map((l) => l.id)).toEqual(["parent"]);
    expect(paletteQuery.value).toBe("");
    expect(shownCommands.value).toEqual([child]);
    handlePaletteKey(key("Backspace"));
    expect(paletteLevels.value).toEqual([]);
    expect(paletteOpen.value).toBe(true);
  });

  it("closes before running; a rejected or throwing command is swallowed", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    let openWhileRunning: boolean | undefined;
    openPalette();
    chooseCommand(cmd("r", "Reject", () => {
      openWhileRunning = paletteOpen.value;
      return Promise.reject(new Error("boom"));
    }));
    openPalette();
    expect(() => chooseCommand(cmd("t", "Throw", () => { throw new Error("sync"); }))).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 10));
    process.off("unhandledRejection", unhandled);
    expect(openWhileRunning).toBe(false);
    expect(unhandled).not.toHaveBeenCalled();
    expect(paletteOpen.value).toBe(false);
  });

  it("Escape returns the focus to the element that had it", () => {
    document.body.innerHTML = `<button id="before">x</button>`;
    const before = document.getElementById("before") as HTMLButtonElement;
    before.focus();
    openPalette();
    document.body.insertAdjacentHTML("beforeend", `<input id="palette-input">`);
    (document.getElementById("palette-input") as HTMLInputElement).focus();
    handlePaletteKey(key("Escape"));
    expect(paletteOpen.value).toBe(false);
    expect(document.activeElement).toBe(before);
  });

  it("the focus is not sent to an element that left the page", () => {
    document.body.innerHTML = `<button id="gone">x</button><input id="other">`;
    const gone = document.getElementById("gone") as HTMLButtonElement;
    gone.focus();
    openPalette();
    const focusSpy = vi.spyOn(gone, "focus");
    gone.remove();
    closePalette();
    expect(focusSpy).not.toHaveBeenCalled();
  });
});
