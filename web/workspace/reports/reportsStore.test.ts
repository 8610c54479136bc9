import { describe, expect, it } from "vitest";
import { deferred } from "../testing";
import { createReportCard, type ReportCardDeps } from "./reportsStore";
import { reportPrompt, reportSlug, reportStem, scopeText } from "./reportText";

const NOW = new Date("2026-12-16T23:30:00Z");

function cardWith(events: string[] | (() => AsyncIterable<string>), taken: string[] = []) {
  const writes: Array<[string, string]> = [];
  const bodies: unknown[] = [];
  const deps: ReportCardDeps = {
    stream: (_path, body) => {
      bodies.push(body);
      if (typeof events === "function") return events();
      return (async function* () {
        yield* events;
      })();
    },
    write: async (path, text) => void writes.push([path, text]),
    exists: async (path) => taken.includes(path) || writes.some(([p]) => p === path),
    now: () => NOW,
  };
  return { card: createReportCard(deps), writes, bodies };
}

describe("report texts", () => {
  it.each([
    ["Q4 — Budget & Hiring!", "q4-budget-hiring"],
    ["", "report"],
    ["a".repeat(30) + " " + "b".repeat(29), "a".repeat(30) + "-" + "b".repeat(17)],
    ["x".repeat(47) + " y", "x".repeat(47) + "-"],
  ])("slug of %j is %j", (text, slug) => expect(reportSlug(text)).toBe(slug));

  it("names the file by template and UTC date", () => {
    expect(reportStem("daily", "", "2026-12-16")).toBe("reports/daily-standup-2026-12-16");
    expect(reportStem("custom", "   ", "2026-12-16")).toBe("reports/report-2026-12-16");
  });

  it("writes the scope into the prompt; the custom prompt starts with the request", () => {
    const scope = scopeText("atlas", [{ id: "atlas", name: "Atlas launch" }]);
    expect(scope).toBe('the project "Atlas launch"');
    expect(reportPrompt("weekly", scope, "", "2026-12-16")).toMatch(/^Write a WEEKLY ROLLUP report for the project "Atlas launch", for the week ending 2026-12-16\. Cover: .* Ground the report ONLY/);
    expect(reportPrompt("custom", "the whole vault", "  Hiring plan  ", "2026-12-16")).toMatch(/^Hiring plan\n\nScope: the whole vault\. Date: 2026-12-16\. Ground/);
    expect(reportPrompt("custom", "the whole vault", "", "d")).toMatch(/^Write a status report about the whole vault\.\n\n/);
  });
});

describe("report card", () => {
  it("appends only the delta texts and sends nothing but the prompt", async () => {
    const { card, bodies } = cardWith(['{"delta":"# Daily"}', '{"tool":"search"}', "not json", '{"delta":"\\n- item"}', '{"done":true}']);
    await card.generate([]);
    expect(card.text.value).toBe("# Daily\n- item");
    expect(Object.keys(bodies[0] as object)).toEqual(["prompt"]);
    expect((bodies[0] as { prompt: string }).prompt).toContain("for the whole vault, dated 2026-12-16.");
  });

  it("keeps what arrived before a stream failure and shows the failure", async () => {
    const { card } = cardWith(async function* () {
      yield '{"delta":"partial"}';
      throw new Error("stream cut");
    });
    await card.generate([]);
    expect([card.text.value, card.error.value, card.generating.value]).toEqual(["partial", "stream cut", false]);
  });

  it("never overwrites an earlier report of the same day, but saving the same text again keeps its file", async () => {
    const { card, writes } = cardWith(['{"delta":"one"}'], ["reports/daily-standup-2026-12-16.md"]);
    await card.generate([]);
    await card.save();
    await card.save();
    expect(writes.map(([path]) => path)).toEqual(["reports/daily-standup-2026-12-16-2.md", "reports/daily-standup-2026-12-16-2.md"]);
    await card.generate([]);
    await card.save();
    expect(writes[2]![0]).toBe("reports/daily-standup-2026-12-16-3.md");
    expect(card.savedPath.value).toBe("reports/daily-standup-2026-12-16-3.md");
  });

  it("leaving aborts the generation without an error", async () => {
    const gate = deferred<void>();
    let aborted = false;
    const deps = {
      stream: (_p: string, _b: unknown, options: { signal: AbortSignal }) =>
        (async function* () {
          yield '{"delta":"first"}';
          options.signal.addEventListener("abort", () => {
            aborted = true;
            gate.reject(new DOMException("aborted", "AbortError"));
          });
          await gate.promise;
          yield '{"delta":"never"}';
        })(),
      write: async () => {},
      exists: async () => false,
      now: () => NOW,
    };
    const live = createReportCard(deps);
    const running = live.generate([]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    live.abort();
    await running;
    expect([aborted, live.text.value, live.error.value, live.generating.value]).toEqual([true, "first", "", false]);
  });
});
