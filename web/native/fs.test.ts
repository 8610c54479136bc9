// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { decodeBase64Portable as decode, encodeBase64, fetchFile, handedFileFromReply, readFile, readInto } from "./fs";

describe("decodeBase64Portable", () => {
  test.each([
    ["", []],
    ["AA==", [0]],
    ["AAE=", [0, 1]],
    ["AAEC", [0, 1, 2]],
    ["AAECAw==", [0, 1, 2, 3]],
    ["/+8=", [255, 239]],
    ["AAE", [0, 1]], // without padding
    ["AA", [0]],
  ])("%j", (text, expected) => {
    expect([...decode(text)]).toEqual(expected);
  });

  test("every byte value and every tail length round-trips", () => {
    const all = Uint8Array.from({ length: 256 + 2 }, (_, i) => i % 256);
    for (let length = 0; length <= all.length; length += 1) {
      const slice = all.slice(0, length);
      expect(decode(Buffer.from(slice).toString("base64"))).toEqual(slice);
      expect(encodeBase64(slice)).toBe(Buffer.from(slice).toString("base64"));
    }
  });

  test("a file larger than one encoding slice is encoded whole", () => {
    const big = Uint8Array.from({ length: 100_000 }, (_, i) => i % 251);
    expect(encodeBase64(big)).toBe(Buffer.from(big).toString("base64"));
  });

  test.each(["A", "AAAAA", "AA=A", "A===", "AA-_", "AAé=", "AA\n=="])("refuses %j", (text) => {
    expect(() => decode(text)).toThrow();
  });
});

describe("readFile", () => {
  afterEach(() => {
    delete (window as { __QUELVO_IPC__?: unknown }).__QUELVO_IPC__;
  });

  test("asks the shell for the file and decodes its bytes", async () => {
    const invoke = vi.fn(async () => Buffer.from([1, 2, 3, 250]).toString("base64"));
    window.__QUELVO_IPC__ = { invoke };
    expect([...(await readFile("/data/x.pdf"))]).toEqual([1, 2, 3, 250]);
    expect(invoke).toHaveBeenCalledWith("plugin:fs|read-file", { path: "/data/x.pdf" });
  });

  test("passes the shell's refusal on and refuses a reply that is not bytes", async () => {
    window.__QUELVO_IPC__ = { invoke: vi.fn(async () => Promise.reject("fs:read-file not allowed")) };
    await expect(readFile("/etc/passwd")).rejects.toBe("fs:read-file not allowed");
    window.__QUELVO_IPC__ = { invoke: vi.fn(async () => [1, 2, 3]) };
    await expect(readFile("/data/x")).rejects.toThrow(/without file bytes/);
  });
});

describe("fetchFile", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test("asks the shell's local-file route with the page's header and keeps every byte", async () => {
    const fetchMock = vi.fn(async () => new Response(new Uint8Array([0, 1, 2, 255]), { headers: { "Content-Length": "4" } }));
    vi.stubGlobal("fetch", fetchMock);
    const path = "/home/u/a b/100% #1&path=/etc/passwd.pdf";
    expect([...(await fetchFile(path))]).toEqual([0, 1, 2, 255]);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(new URL(url, "quelvo-app://localhost").searchParams.getAll("path")).toEqual([path]);
    expect(url.startsWith("/local-file?path=")).toBe(true);
    expect(init.headers).toEqual({ "Quelvo-Read-File": "1" });
  });

  test("a refusal rejects with the shell's own text", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response("forbidden path: /etc/passwd", { status: 403 })));
    await expect(fetchFile("/etc/passwd")).rejects.toThrow("forbidden path: /etc/passwd");
  });

  test("a body the shell ends with an error (the file changed meanwhile) rejects and says so", async () => {
    const body = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new Uint8Array([1, 2]));
        controller.error(new TypeError("Load failed"));
      },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(body, { headers: { "Content-Length": "4" } })));
    await expect(fetchFile("/home/u/a.pdf")).rejects.toThrow(
      "cannot read /home/u/a.pdf: the file changed while it was read, or a read failed",
    );
  });
});

describe("fetchFile with the shell's hand-over", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    delete window.__QUELVO_FILE_BYTES__;
    delete window.__QUELVO_IPC__;
  });

  function handOver(reply: () => Promise<unknown>, buffers: Record<string, ArrayBuffer>) {
    const invoke = vi.fn(reply);
    window.__QUELVO_IPC__ = { invoke };
    window.__QUELVO_FILE_BYTES__ = (token) => {
      const buffer = buffers[token] ?? null;
      delete buffers[token];
      return buffer;
    };
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    return { invoke, fetchMock };
  }

  test("takes the handed bytes by the answer's token, without the local-file route", async () => {
    const { invoke, fetchMock } = handOver(async () => ({ token: "t1", size: 4 }), { t1: new Uint8Array([0, 1, 2, 255]).buffer });
    expect([...(await fetchFile("/home/u/a.pdf"))]).toEqual([0, 1, 2, 255]);
    expect(invoke).toHaveBeenCalledWith("plugin:fs|read-file-into-page", { path: "/home/u/a.pdf" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test.each([
    ["a refusal, with the shell's own text", () => Promise.reject("forbidden path: /etc/passwd"), "forbidden path: /etc/passwd"],
    ["a token with nothing behind it", async () => ({ token: "gone", size: 4 }), "handed /etc/passwd over without its bytes"],
    ["bytes of another size", async () => ({ token: "t1", size: 5 }), "handed /etc/passwd over without its bytes"],
    ["a malformed answer", async () => "AAEC", "handed /etc/passwd over without its bytes"],
  ])("%s rejects", async (_, reply, text) => {
    handOver(reply, { t1: new Uint8Array(4).buffer });
    await expect(fetchFile("/etc/passwd")).rejects.toThrow(text);
  });

  test.each([
    [{ token: "a", size: 0 }, { token: "a", size: 0 }],
    [{ token: "", size: 1 }, null],
    [{ token: "a", size: -1 }, null],
    [{ token: "a", size: 1.5 }, null],
    [{ token: 1, size: 1 }, null],
    [null, null],
  ])("handedFileFromReply(%j)", (reply, expected) => {
    expect(handedFileFromReply(reply)).toEqual(expected);
  });
});

describe("readInto", () => {
  function streamOf(...chunks: number[][]): ReadableStream<Uint8Array> {
    return new ReadableStream({
      start(controller) {
        for (const chunk of chunks) controller.enqueue(new Uint8Array(chunk));
        controller.close();
      },
    });
  }

  test.each([
    ["as announced", [[1, 2], [3], [4, 5]], 5, [1, 2, 3, 4, 5]],
    ["shorter than announced", [[1, 2], [3]], 5, [1, 2, 3]],
    ["longer than announced", [[1, 2], [3, 4, 5]], 2, [1, 2, 3, 4, 5]],
    ["announced empty, bytes arrive", [[7]], 0, [7]],
    ["empty", [], 0, []],
  ])("keeps exactly the bytes that arrived when the stream is %s", async (_, chunks, size, expected) => {
    const bytes = await readInto(streamOf(...chunks), size);
    expect([...bytes]).toEqual(expected);
    expect(bytes.byteLength).toBe(bytes.buffer.byteLength);
  });
});
