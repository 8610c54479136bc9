import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("./tokens", () => ({ getAccessToken: async () => "tok" }));

import { ApiError } from "./api";
import { apiEventStream, EventStreamParser, readEventStream } from "./eventStream";

const encoder = new TextEncoder();

function streamOf(chunks: Uint8Array[], onCancel?: () => void): ReadableStream<Uint8Array> {
  let i = 0;
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(chunks[i++]!);
      else controller.close();
    },
    cancel() {
      onCancel?.();
    },
  });
}

async function collect(iterable: AsyncIterable<string>): Promise<string[]> {
  const out: string[] = [];
  for await (const item of iterable) out.push(item);
  return out;
}

const FRAMING: Array<[string, string, string[]]> = [
  ["one data line", "data: {\"a\":1}\n\n", ['{"a":1}']],
  ["two data lines join with LF", "data: one\ndata: two\n\n", ["one\ntwo"]],
  ["data without the space", "data:x\n\n", ["x"]],
  ["only one space is cut", "data:  x\n\n", [" x"]],
  ["other fields are dropped", "event: delta\nid: 7\nretry: 10\ndata: d\n\n", ["d"]],
  ["comments are dropped", ": keep-alive\n\n: hi\ndata: d\n\n", ["d"]],
  ["an event without data yields nothing", "event: ping\n\n", []],
  ["an empty data line yields an empty text", "data:\n\n", [""]],
  ["CRLF line ends", "data: a\r\n\r\ndata: b\r\ndata: c\r\n\r\n", ["a", "b\nc"]],
  ["CR line ends", "data: a\r\rdata: b\r\r", ["a", "b"]],
  ["mixed line ends", "data: a\r\n\ndata: b\r\r\n", ["a", "b"]],
  ["an unclosed last event is discarded", "data: a\n\ndata: b\n", ["a"]],
  ["a colon in the value stays", "data: {\"t\":\"a: b\"}\n\n", ['{"t":"a: b"}']],
  ["a field named data only by prefix is ignored", "database: x\n\n", []],
  ["multi-byte characters", "data: héllo — 世界 🎉\n\n", ["héllo — 世界 🎉"]],
];

describe("event-stream framing", () => {
  it.each(FRAMING)("%s", async (_name, text, expected) => {
    expect(await collect(readEventStream(streamOf([encoder.encode(text)])))).toEqual(expected);
  });

  it("yields the same events however the bytes are split into two chunks", async () => {
    for (const [name, text, expected] of FRAMING) {
      const bytes = encoder.encode(text);
      for (let cut = 0; cut <= bytes.length; cut++) {
        const events = await collect(readEventStream(streamOf([bytes.slice(0, cut), bytes.slice(cut)])));
        expect(events, `${name}, cut at byte ${cut}`).toEqual(expected);
      }
    }
  });

  it("yields the same events when every byte arrives alone", async () => {
    for (const [name, text, expected] of FRAMING) {
      const chunks = Array.from(encoder.encode(text), (b) => Uint8Array.of(b));
      expect(await collect(readEventStream(streamOf(chunks))), name).toEqual(expected);
    }
  });

  it("reads a 1 MB line that arrives in 4 KB chunks, and the event after it", async () => {
    const value = "x".repeat(1 << 20);
    const bytes = encoder.encode(`data: ${value}\r\n\r\ndata: next\n\n`);
    const chunks: Uint8Array[] = [];
    for (let at = 0; at < bytes.length; at += 4096) chunks.push(bytes.slice(at, at + 4096));
    const events = await collect(readEventStream(streamOf(chunks)));
    expect(events.map((e) => e.length)).toEqual([value.length, 4]);
    expect(events[0] === value).toBe(true);
  });

  it("treats a CR ending one chunk and an LF starting the next as one line end", () => {
    const parser = new EventStreamParser();
    expect(parser.push("data: a\r")).toEqual([]);
    expect(parser.push("\n")).toEqual([]);
    expect(parser.push("\r")).toEqual(["a"]);
    expect(parser.push("\ndata: b\n\n")).toEqual(["b"]);
  });

  it("cancels the stream when the consumer stops early", async () => {
    const onCancel = vi.fn();
    const chunks = [encoder.encode("data: 1\n\n"), encoder.encode("data: 2\n\n"), encoder.encode("data: 3\n\n")];
    for await (const data of readEventStream(streamOf(chunks, onCancel))) {
      expect(data).toBe("1");
      break;
    }
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("ends with the read failure after the events already yielded", async () => {
    let sent = false;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (!sent) {
          sent = true;
          controller.enqueue(encoder.encode("data: first\n\n"));
        } else controller.error(new Error("connection reset"));
      },
    });
    const seen: string[] = [];
    await expect(
      (async () => {
        for await (const d of readEventStream(body)) seen.push(d);
      })(),
    ).rejects.toThrow("connection reset");
    expect(seen).toEqual(["first"]);
  });
});

describe("apiEventStream", () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubFetch(response: () => Response) {
    const fetchMock = vi.fn<typeof fetch>(async () => response());
    vi.stubGlobal("fetch", fetchMock);
    return fetchMock;
  }

  it.each([
    ["without a body sends GET", [], "GET", undefined, false],
    ["with a body sends POST of its JSON", [{ q: 1 }], "POST", '{"q":1}', true],
    ["with a null body sends POST of null", [null], "POST", "null", true],
  ])("%s", async (_name, args, method, body, json) => {
    const fetchMock = stubFetch(() => new Response("data: x\n\n"));
    expect(await collect(apiEventStream("/api/desktop/chat", ...(args as [unknown])))).toEqual(["x"]);
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("/api/desktop/chat");
    expect(init?.method).toBe(method);
    expect(init?.body).toBe(body);
    expect(init?.credentials).toBe("include");
    const headers = init?.headers as Record<string, string>;
    expect(headers["Authorization"]).toBe("Bearer tok");
    expect(headers["Accept"]).toBe("text/event-stream");
    expect(headers["Content-Type"]).toBe(json ? "application/json" : undefined);
  });

  it("fails with ApiError carrying the reply text for a status outside 2xx", async () => {
    stubFetch(() => new Response("busy", { status: 503 }));
    const err = await collect(apiEventStream("/s")).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect((err as ApiError).status).toBe(503);
    expect((err as ApiError).message).toBe("api 503: busy");
  });

  it("aborts the request when the consumer stops early", async () => {
    const onCancel = vi.fn();
    let n = 0;
    const endless = new ReadableStream<Uint8Array>({
      pull: (controller) => controller.enqueue(encoder.encode(`data: ${++n}\n\n`)),
      cancel: onCancel,
    });
    const fetchMock = stubFetch(() => new Response(endless));
    for await (const d of apiEventStream("/s", {})) {
      expect(d).toBe("1");
      break;
    }
    expect(onCancel).toHaveBeenCalled();
    expect(fetchMock.mock.calls[0]![1]?.signal?.aborted).toBe(true);
  });

  it("aborts the request when the caller's signal fires", async () => {
    const fetchMock = stubFetch(() => new Response(new ReadableStream<Uint8Array>({ start() {} })));
    const caller = new AbortController();
    const reading = collect(apiEventStream("/s", {}, { signal: caller.signal }));
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    caller.abort();
    expect(fetchMock.mock.calls[0]![1]?.signal?.aborted).toBe(true);
    reading.catch(() => undefined);
  });
});
