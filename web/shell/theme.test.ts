// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import {
  AccentNames,
  LegacyTokenNames,
  ThemeNames,
  applyTheme,
  currentAccent,
  currentTheme,
  hexToRgba,
  initAppearance,
  readStoredChoice,
  setAccent,
  setTheme,
  themeProperties,
  type ChoiceStorage,
} from "./theme";

const root = () => document.documentElement;
const prop = (name: string) => root().style.getPropertyValue(name);

beforeEach(() => {
  localStorage.clear();
  root().removeAttribute("style");
  currentTheme.value = "dark";
  currentAccent.value = "cyan";
});

describe("stored choice", () => {
  const storageWith = (value: string | null): ChoiceStorage => ({ getItem: () => value, setItem: () => {} });
  const throwing: ChoiceStorage = {
    getItem: () => { throw new Error("denied"); },
    setItem: () => { throw new Error("denied"); },
  };
  it.each([
    ["pastel", "pastel"],
    ["natural", "natural"],
    ["Dark", "dark"],
    ["system", "dark"],
    ["", "dark"],
    [null, "dark"],
  ])("theme %j reads as %s", (stored, expected) => {
    expect(readStoredChoice(storageWith(stored), "k", ThemeNames, "dark")).toBe(expected);
  });
  it("a throwing or missing storage gives the default", () => {
    expect(readStoredChoice(throwing, "k", AccentNames, "cyan")).toBe("cyan");
    expect(readStoredChoice(undefined, "k", AccentNames, "cyan")).toBe("cyan");
  });
  it("accent outside the list gives cyan", () => {
    expect(readStoredChoice(storageWith("violet"), "k", AccentNames, "cyan")).toBe("violet");
    expect(readStoredChoice(storageWith("pink"), "k", AccentNames, "cyan")).toBe("cyan");
  });
});

describe("themeProperties", () => {
  const valueOf = (theme: (typeof ThemeNames)[number], accent: (typeof AccentNames)[number], name: string) =>
    themeProperties(theme, accent).properties.find(([n]) => n === name)?.[1];

  it.each([
    ["dark", "dark"],
    ["light", "light"],
    ["pastel", "light"],
    ["natural", "light"],
  ] as const)("%s sets data-theme %s", (theme, dataTheme) => {
    const write = themeProperties(theme, "cyan");
    expect(write.dataTheme).toBe(dataTheme);
    expect(write.zintuTheme).toBe(theme);
  });

  it.each([
    ["dark", "violet", "#ffffff"],
    ["light", "red", "#ffffff"],
    ["dark", "cyan", "#06131a"],
    ["light", "lime", "#06131a"],
    ["pastel", "red", "#3a2f47"],
    ["natural", "violet", "#f7f1e6"],
    ["natural", "amber", "#f7f1e6"],
  ] as const)("%s with %s gives --acc-text %s", (theme, accent, text) => {
    expect(valueOf(theme, accent, "--acc-text")).toBe(text);
  });

  it("writes accent-dependent oklch colours with the accent's hue", () => {
    expect(valueOf("dark", "cyan", "--acc")).toBe("oklch(0.76 0.15 205)");
    expect(valueOf("dark", "cyan", "--acc-soft")).toBe("oklch(0.76 0.15 205 / 0.16)");
    expect(valueOf("pastel", "violet", "--acc-line")).toBe("oklch(0.68 0.14 288 / 0.6)");
    expect(valueOf("natural", "red", "--acc")).toBe("oklch(0.6 0.09 26)");
  });

  it("the accent family is the same in every theme", () => {
    for (const theme of ThemeNames) {
      expect(valueOf(theme, "red", "--accent")).toBe("#ff3030");
      expect(valueOf(theme, "red", "--accent-ink")).toBe("#ffffff");
      expect(valueOf(theme, "cyan", "--accent-soft")).toBe("rgba(0, 235, 255, 0.14)");
    }
  });

  it("covers all 22 legacy tokens: values in pastel and natural, removals in dark and light", () => {
    expect(LegacyTokenNames).toHaveLength(22);
    for (const theme of ThemeNames) {
      const legacy = themeProperties(theme, "cyan").properties.filter(([n]) =>
        (LegacyTokenNames as readonly string[]).includes(n),
      );
      expect(legacy).toHaveLength(22);
      const removed = theme === "dark" || theme === "light";
      expect(legacy.every(([, v]) => (v === null) === removed)).toBe(true);
    }
    expect(valueOf("pastel", "cyan", "--danger")).toBe("#c81e5b");
    expect(valueOf("natural", "cyan", "--ok")).toBe("#4f7d2f");
  });

  it("hexToRgba writes decimal channels", () => {
    expect(hexToRgba("#00ebff", 0.14)).toBe("rgba(0, 235, 255, 0.14)");
    expect(hexToRgba("#a78bfa", 0.6)).toBe("rgba(167, 139, 250, 0.6)");
  });
});

describe("applyTheme on the root element", () => {
  it("pastel writes the legacy tokens, dark removes all 22 again", () => {
    setTheme("pastel");
    expect(root().getAttribute("data-theme")).toBe("light");
    expect(root().getAttribute("data-zintu-theme")).toBe("pastel");
    for (const name of LegacyTokenNames) expect(prop(name)).not.toBe("");
    expect(prop("--danger")).toBe("#c81e5b");

    setTheme("dark");
    expect(root().getAttribute("data-theme")).toBe("dark");
    for (const name of LegacyTokenNames) expect(prop(name)).toBe("");
    expect(prop("--fg")).toBe("oklch(0.96 0.006 240)");
    expect(prop("--font-sans")).toContain("Figtree");
  });

  it("setTheme and setAccent store valid names and ignore unknown ones", () => {
    setTheme("natural");
    setAccent("amber");
    expect(localStorage.getItem("quelvo.zintu.theme")).toBe("natural");
    expect(localStorage.getItem("quelvo-accent")).toBe("amber");

    setTheme("Solarized");
    setAccent("pink");
    expect(currentTheme.value).toBe("natural");
    expect(currentAccent.value).toBe("amber");
    expect(localStorage.getItem("quelvo.zintu.theme")).toBe("natural");
    expect(root().getAttribute("data-zintu-theme")).toBe("natural");
  });

  it("initAppearance adds the three font links once", () => {
    initAppearance();
    initAppearance();
    const links = [...document.head.querySelectorAll("link")];
    expect(links.map((l) => l.rel)).toEqual(["preconnect", "preconnect", "stylesheet"]);
    expect(links[1].crossOrigin).toBe("anonymous");
    expect(links[2].href).toContain("Fraunces");
    applyTheme();
    expect(root().getAttribute("data-zintu-theme")).toBe("dark");
  });
});
