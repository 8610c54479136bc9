// What the Notes typing benchmarks share: the notes typed into, the keys, and the in-page timer.

export const KEYS = 40;

/** Markdown of about `bytes` characters: headings, prose with links and tags, lists, code. */
export function noteText(bytes: number): string {
  const block = [
    "## Export pipeline",
    "",
    "The export workers read from the **reporting replica** in batches and write each month to object storage; see [[Atlas kickoff]] and #ops.",
    "",
    "- Step one: read the batch",
    "- Step two: write it to `storage`",
    "- [ ] check the audit log",
    "",
    "```ts",
    "const rows = await storage.get(`exports/${month}.csv`);",
    "```",
    "",
    "| Month | Rows |",
    "| --- | --- |",
    "| 2026-01 | 1200 |",
    "",
  ].join("\n");
  let text = "# Big note\n\n";
  while (text.length < bytes) text += block;
  return text.slice(0, bytes);
}

export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
};

/** The keys typed, a sentence's letters and spaces; `space` names the space key for the driver. */
export function typedKeys(space: string): string[] {
  const words = "the quick brown fox jumps over the lazy dog ";
  return Array.from({ length: KEYS }, (_, i) => (words[i % words.length] === " " ? space : words[i % words.length]!));
}

/**
 * Page script: from now on, each key press's time to the task after the next animation frame is
 * pushed to `window.__keys` (emptied on every run; the listener is added once per page).
 */
export const KEY_TIMER_SCRIPT = `
  window.__keys = [];
  if (!window.__keyTimer) {
    window.__keyTimer = true;
    document.addEventListener("keydown", () => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__keys.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    }, true);
  }`;

/** The app's note text area as a bare element: its padding, font and line height. */
export const BARE_TEXT_AREA_STYLE =
  "box-sizing:border-box;padding:18px 22px;border:0;resize:none;font-family:ui-monospace,'SF Mono',Menlo,monospace;font-size:13.5px;line-height:1.7;tab-size:2";
