// The answers the Ask benchmarks stream, and the chat stream they arrive through.
import type { Page } from "playwright-core";

/** One block of about `bytes` characters made of numbered lines. */
function oneBlock(head: string, line: (i: number) => string, bytes: number): string {
  const lines: string[] = [];
  for (let i = 0, size = head.length; size < bytes; i++) size += lines[lines.push(line(i)) - 1]!.length + 1;
  return head + lines.join("\n");
}

export const codeOf = (bytes: number) =>
  oneBlock("```typescript\n", (i) => `  const row${i} = await storage.get(\`exports/${i}.csv\`); // batch ${i} of the month`, bytes) + "\n```";
export const listOf = (items: number) => Array.from({ length: items }, (_, i) => `- Step ${i}: read the **batch** and write it to storage`).join("\n");
export const tableOf = (rows: number) =>
  "| # | Month | Rows | Note |\n|---|---|---|---|\n" + Array.from({ length: rows }, (_, i) => `| ${i} | 2026-${(i % 12) + 1} | ${i * 37} | *ok* |`).join("\n");

/** Markdown of about `bytes` characters: prose, lists and a fenced code block every few paragraphs. */
export function answerText(bytes: number): string {
  const prose =
    "The export workers read from the reporting replica in batches and write each month to object storage; " +
    "when a batch times out the scheduler retries it once and records the failure in the audit log. ";
  const code = [
    "```typescript",
    "export async function exportMonth(month: string, rows: AsyncIterable<Row>): Promise<number> {",
    "  let written = 0;",
    "  for await (const batch of chunks(rows, 10_000)) {",
    '    await storage.put(`exports/${month}/${written}.csv`, toCsv(batch)); // one object per batch',
    "    written += batch.length;",
    "  }",
    "  return written;",
    "}",
    "```",
  ].join("\n");
  const parts: string[] = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const part =
      i % 4 === 3 ? code : i % 4 === 1 ? `- **Step ${i}**: ${prose}\n- Then ${prose.slice(0, 80)}` : `${prose}${prose}`;
    parts.push(part);
    size += part.length + 2;
  }
  return parts.join("\n\n").slice(0, bytes);
}

export function deltasOf(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  const out: string[] = [];
  for (let at = 0; at < text.length; at += size) out.push(text.slice(at, at + size));
  return out;
}

/** Makes the page's chat requests answer with `deltas`, produced inside the page: 20 every 8 ms, like a fast model. */
export async function fakeChatStream(page: Page, deltas: string[]): Promise<void> {
  await page.addInitScript((pieces: string[]) => {
    const realFetch = window.fetch.bind(window);
    window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
      const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
      if (!url.endsWith("/api/desktop/chat")) return realFetch(input, init);
      const encoder = new TextEncoder();
      let next = 0;
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          return new Promise<void>((resolve) =>
            setTimeout(() => {
              const batch = pieces.slice(next, next + 20).map((d) => `data: ${JSON.stringify({ delta: d })}\n\n`);
              next += 20;
              if (batch.length > 0) controller.enqueue(encoder.encode(batch.join("")));
              if (next >= pieces.length) {
                controller.enqueue(encoder.encode(`data: {"done":true}\n\n`));
                controller.close();
              }
              resolve();
            }, 8),
          );
        },
      });
      return Promise.resolve(new Response(body, { status: 200, headers: { "Content-Type": "text/event-stream" } }));
    };
  }, deltas);
}
