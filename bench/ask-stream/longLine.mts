// Reads one very long event line arriving in 4 KB chunks through the client's event-stream
// reader and prints the time per size; a reader that re-scans the unfinished line for every
// chunk shows a cost that quadruples when the line doubles.
import { performance } from "node:perf_hooks";

// The client core reads its build-time hosts; any value serves for reading a stream.
(globalThis as Record<string, unknown>).__SERVICE_HOSTS__ = {
  serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost", consoleHost: "console.localhost", scheme: "http", port: 8787,
};
const { readEventStream } = await import("../../web/core/eventStream");

const CHUNK = 4096;

function chunked(bytes: Uint8Array): ReadableStream<Uint8Array> {
  let at = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (at >= bytes.length) return controller.close();
      controller.enqueue(bytes.subarray(at, at + CHUNK));
      at += CHUNK;
    },
  });
}

console.log("ask-stream long line: one data line read in 4 KB chunks (Node, same reader as the page)");
for (const megabytes of [1, 2, 4]) {
  const line = `data: ${"a".repeat(megabytes * 1024 * 1024)}\n\n`;
  const bytes = new TextEncoder().encode(line);
  const started = performance.now();
  let received = 0;
  for await (const data of readEventStream(chunked(bytes))) received += data.length;
  const ms = performance.now() - started;
  console.log(`  ${megabytes} MB line in ${Math.ceil(bytes.length / CHUNK)} chunks: ${ms.toFixed(0)} ms (${received} characters)`);
}
