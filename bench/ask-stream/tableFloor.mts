// The least a page can pay to change the 11,000-row table the Ask bench streams, once it is the
// one table of an answer's whole render: the same HTML and the Ask stylesheet on a bare page in
// the same browser, scrolled to its end as a reader of the answer would be, with no app around
// it. Each change is timed from the change to the task after the next animation frame (style,
// layout, paint). Finishing that table without any task over 100 ms would need one of these
// changes to fit in the budget.
import { readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { Marked } from "marked";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "../../e2e/browser/harness";
import { tableOf } from "./answers";

const ROWS = 11_000;
const REPEATS = 5;
const html = new Marked({ gfm: true }).parse(tableOf(ROWS), { async: false }).replace(/^<table>/, '<table class="ask-table--long">');
const css = readFileSync(new URL("../../web/styles/ask.css", import.meta.url), "utf8");

const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.setContent(
    `<style>${css} #reader { height: 800px; overflow: auto; } .ask-md { max-width: 66ch; font-size: 14.5px; line-height: 1.62; }</style>` +
      `<div id="reader"><div class="ask-md"></div></div>`,
  );
  // Plain JavaScript: the page runs it as written, without the helpers the bench's compiler adds.
  const measure = `async ({ html, repeats }) => {
    const reader = document.getElementById("reader");
    const host = reader.firstElementChild;
    const drawn = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    const timed = async (change) => {
      const start = performance.now();
      change();
      await drawn();
      return performance.now() - start;
    };
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const fresh = async () => {
      host.innerHTML = html;
      reader.scrollTop = reader.scrollHeight;
      await drawn();
      await drawn();
    };
    const body = () => host.querySelector("tbody");
    const rowsOf = (count) => (body().innerHTML.split("</tr>").slice(0, count).join("</tr>") + "</tr>");
    const whole = [], oneRowAtEnd = [], oneRowAtStart = [], chunkAtStart = [];
    for (let i = 0; i < repeats; i++) {
      host.innerHTML = "";
      await drawn();
      whole.push(await timed(() => {
        host.innerHTML = html;
        reader.scrollTop = reader.scrollHeight;
      }));
      await fresh();
      const one = rowsOf(1);
      oneRowAtEnd.push(await timed(() => body().insertAdjacentHTML("beforeend", one)));
      await fresh();
      oneRowAtStart.push(await timed(() => body().insertAdjacentHTML("afterbegin", one)));
      await fresh();
      const chunk = rowsOf(500);
      chunkAtStart.push(await timed(() => body().insertAdjacentHTML("afterbegin", chunk)));
    }
    return { whole: median(whole), oneRowAtEnd: median(oneRowAtEnd), oneRowAtStart: median(oneRowAtStart), chunkAtStart: median(chunkAtStart) };
  }`;
  const figures = (await page.evaluate(`(${measure})(${JSON.stringify({ html, repeats: REPEATS })})`)) as Record<
    "whole" | "oneRowAtEnd" | "oneRowAtStart" | "chunkAtStart",
    number
  >;
  const line = (label: string, ms: number) => console.log(`  ${label}: ${ms.toFixed(0)} ms = ${(ms / 100).toFixed(2)}× the 100 ms budget`);
  console.log(
    `ask-stream table floor: the ${(html.length / 1000).toFixed(0)} KB whole render of one table of ${ROWS.toLocaleString("en")} rows on a bare page ` +
      `(Chromium, median of ${REPEATS}; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`,
  );
  line("shown at once", figures.whole);
  line("one row added at its end", figures.oneRowAtEnd);
  line("one row added at its start", figures.oneRowAtStart);
  line("500 rows added at its start", figures.chunkAtStart);
} finally {
  await browser.close();
}
