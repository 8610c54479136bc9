// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from "vitest";
import { installBridge } from "./fakeBridge";
import { encodeBase64 } from "./fs";
import { convertBytesInDesktop, stagedName } from "./officeConversion";

afterEach(() => {
  delete window.__QUELVO_IPC__;
  vi.unstubAllGlobals();
});

describe("convertBytesInDesktop", () => {
  const deck = new TextEncoder().encode("deck");

  test("stages the bytes in the cache, converts them and reads the PDF back", async () => {
    const name = await stagedName(deck, "talks/Q3 deck.PPTX");
    expect(name).toMatch(/^[0-9a-f]{64}\.pptx$/);
    const { calls } = installBridge((cmd) => {
      if (cmd === "plugin:path|resolve-directory") return "/home/u/.cache/io.quelvo.desktop/";
      if (cmd === "convert_to_pdf") return "/home/u/.cache/io.quelvo.desktop/convert/abc.pdf";
      return null;
    });
    const fetchMock = vi.fn(async () => new Response(new TextEncoder().encode("%PDF-1.7")));
    vi.stubGlobal("fetch", fetchMock);
    const pdf = await convertBytesInDesktop(deck, "talks/Q3 deck.PPTX");
    expect(new TextDecoder().decode(pdf)).toBe("%PDF-1.7");
    const staged = `/home/u/.cache/io.quelvo.desktop/convert-input/${name}`;
    expect(calls).toEqual([
      ["plugin:path|resolve-directory", { directory: "appCache" }],
      ["plugin:fs|write-file", { path: staged, data: encodeBase64(deck) }],
      ["convert_to_pdf", { path: staged }],
      ["allow_file", { path: "/home/u/.cache/io.quelvo.desktop/convert/abc.pdf" }],
    ]);
    // The PDF comes back through the shell's local-file route, after allow_file.
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url] = fetchMock.mock.calls[0] as unknown as [string];
    expect(url).toBe(`/local-file?path=${encodeURIComponent("/home/u/.cache/io.quelvo.desktop/convert/abc.pdf")}`);
  });

  test("a failing step is named in one readable error and nothing after it runs", async () => {
    const { calls } = installBridge((cmd) => {
      if (cmd === "plugin:path|resolve-directory") return "/c";
      if (cmd === "convert_to_pdf") return new Error("LibreOffice (soffice) not found on PATH");
      return null;
    });
    await expect(convertBytesInDesktop(deck, "d.pptx")).rejects.toThrow(
      "Could not convert d.pptx to PDF: LibreOffice (soffice) not found on PATH",
    );
    expect(calls.map(([cmd]) => cmd)).toEqual(["plugin:path|resolve-directory", "plugin:fs|write-file", "convert_to_pdf"]);
  });

  test("a PDF the shell refuses to hand over is named in the error", async () => {
    installBridge((cmd) => {
      if (cmd === "plugin:path|resolve-directory") return "/c";
      if (cmd === "convert_to_pdf") return "/c/convert/x.pdf";
      return null;
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response("forbidden path: /c/convert/x.pdf", { status: 403 })));
    await expect(convertBytesInDesktop(deck, "d.pptx")).rejects.toThrow(
      "Could not convert d.pptx to PDF: forbidden path: /c/convert/x.pdf",
    );
  });
});
