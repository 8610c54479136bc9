/**
 * Imports between the page's folders point one way: a folder may import its own
 * layer and the layers below it, never one above. The page side of the native
 * bridge is the lowest layer; the files at the top (main.tsx) may import
 * anything. The shell reaches later views only through lazy `import()`s in its
 * view registry and its slots.
 */
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join, posix, relative, sep } from "node:path";
import { describe, expect, it } from "vitest";

/** Lowest first; folders on one row are one layer. */
const Layers: readonly (readonly string[])[] = [
  ["native"],
  ["core"],
  ["shell"],
  ["assistant"],
  ["documents"],
  ["workspace"],
  ["meetings"],
];

/** The only files that may name a higher layer, and only through `import()`. */
const LazyEntryPoints = new Set(["shell/navigation.ts", "shell/slots.tsx"]);

/** Folders with no code. */
const CodelessFolders = new Set(["styles"]);

const Top = Number.POSITIVE_INFINITY;

export interface SourceFile {
  /** Path below web/, with forward slashes. */
  path: string;
  text: string;
}

export interface Violation {
  from: string;
  to: string;
  why: string;
}

/** The layer of a path below web/: its rank, `Top` for files at the root, undefined for an unlisted folder. */
function rankOf(path: string): number | undefined {
  const parts = path.split("/");
  if (parts.length === 1) return Top;
  const rank = Layers.findIndex((row) => row.includes(parts[0]!));
  return rank < 0 ? undefined : rank;
}

interface ImportSite {
  specifier: string;
  lazy: boolean;
}

const StaticImport = /(?:^|[\s;])(?:import|export)\s+(?:type\s+)?(?:[\w*{}\s,$]+?\s+from\s+)?["']([^"']+)["']/g;
const DynamicImport = /\bimport\(\s*["']([^"']+)["']\s*\)/g;

function stripComments(text: string): string {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'\\])\/\/.*$/gm, "$1");
}

export function importsOf(text: string): ImportSite[] {
  const code = stripComments(text);
  return [
    ...[...code.matchAll(StaticImport)].map((m) => ({ specifier: m[1]!, lazy: false })),
    ...[...code.matchAll(DynamicImport)].map((m) => ({ specifier: m[1]!, lazy: true })),
  ];
}

/** Every import that points up a layer, or into a folder no layer lists. */
export function layeringViolations(files: readonly SourceFile[]): Violation[] {
  const violations: Violation[] = [];
  for (const file of files) {
    const fromRank = rankOf(file.path);
    if (fromRank === undefined) {
      violations.push({ from: file.path, to: "", why: `folder "${file.path.split("/")[0]}" is in no layer; add it to Layers in web/layering.test.ts` });
      continue;
    }
    for (const site of importsOf(file.text)) {
      if (!site.specifier.startsWith(".")) continue;
      const target = posix.normalize(posix.join(posix.dirname(file.path), site.specifier));
      if (target.startsWith("..")) continue;
      if (CodelessFolders.has(target.split("/")[0]!)) continue;
      const toRank = rankOf(target);
      if (toRank === undefined) {
        violations.push({ from: file.path, to: target, why: "imports a folder that is in no layer" });
      } else if (toRank > fromRank && !(site.lazy && LazyEntryPoints.has(file.path))) {
        violations.push({
          from: file.path,
          to: target,
          why: site.lazy ? "lazy import of a higher layer outside the view registry and slots" : "imports a higher layer",
        });
      }
    }
  }
  return violations;
}

function sourcesBelow(root: string): SourceFile[] {
  const found: SourceFile[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const full = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== "node_modules") walk(full);
      } else if (/\.(ts|tsx)$/.test(entry.name)) {
        found.push({ path: relative(root, full).split(sep).join("/"), text: readFileSync(full, "utf8") });
      }
    }
  };
  walk(root);
  return found;
}

describe("the page's layers", () => {
  it("no import points up a layer", () => {
    const files = sourcesBelow(dirname(new URL(import.meta.url).pathname));
    expect(files.length).toBeGreaterThan(50);
    expect(layeringViolations(files)).toEqual([]);
  });

  it.each([
    ["shell/x.ts", `import { a } from "../assistant/a";`, ["imports a higher layer"]],
    ["shell/x.ts", `import type { A } from "../assistant/a";`, ["imports a higher layer"]],
    ["shell/x.ts", `export { a } from "../documents/a";`, ["imports a higher layer"]],
    ["core/x.ts", `import "../shell/side-effect";`, ["imports a higher layer"]],
    ["shell/x.ts", `import {\n  a,\n  b,\n} from "../workspace/a";`, ["imports a higher layer"]],
    ["shell/x.ts", `const m = await import("../assistant/a");`, ["lazy import of a higher layer outside the view registry and slots"]],
    ["shell/navigation.ts", `load: () => import("../assistant/AskView").then((m) => m.AskView)`, []],
    ["shell/slots.tsx", `load: () => import("../documents/Canvas")`, []],
    ["shell/navigation.ts", `import { AskView } from "../assistant/AskView";`, ["imports a higher layer"]],
    ["assistant/x.ts", `import { ShellIcon } from "../shell/icons"; import { api } from "../core/api";`, []],
    ["core/x.ts", `import { invoke } from "../native/core";`, []],
    ["native/x.ts", `import { api } from "../core/api";`, ["imports a higher layer"]],
    ["meetings/x.ts", `import { a } from "../documents/a"; import "../styles/meetings.css";`, []],
    ["main.tsx", `import { AppRoot } from "./shell/AppRoot";`, []],
    ["shell/home/x.ts", `import { a } from "../../assistant/a";`, ["imports a higher layer"]],
    ["shell/x.ts", `// import { a } from "../assistant/a";\n/* import("../assistant/a") */`, []],
    ["shell/x.ts", `import { signal } from "@preact/signals";`, []],
    ["voice/x.ts", ``, [`folder "voice" is in no layer; add it to Layers in web/layering.test.ts`]],
    ["shell/x.ts", `import { a } from "../voice/a";`, ["imports a folder that is in no layer"]],
  ])("%s: %s", (path, text, expected) => {
    expect(layeringViolations([{ path, text }]).map((v) => v.why)).toEqual(expected);
  });
});
