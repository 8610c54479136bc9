import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalService, type RunningService } from "../testing";
import { officeArgs } from "./officeToPdf";

let service: RunningService;
let cookie: string;

beforeAll(async () => {
  service = await startLocalService({ dist: "/nonexistent" });
  const session = service.cookieSession();
  cookie = `${session.name}=${session.value}`;
}, 60_000);
afterAll(() => service.stop());

const convert = (body: string, withCookie = true) =>
  service.request("/api/desktop/convert", {
    host: "app",
    method: "POST",
    headers: { "Content-Type": "application/json", ...(withCookie ? { Cookie: cookie } : {}) },
    body,
  });

describe("POST /api/desktop/convert", () => {
  it.each([
    ["no session", '{"path":"docs/atlas-pitch.pptx"}', false, 401],
    ["a body that is not JSON", "nope", true, 400],
    ["no path", '{"file":"docs/atlas-pitch.pptx"}', true, 400],
    ["a path leaving the vault", '{"path":"../etc/passwd.docx"}', true, 400],
    ["a missing file", '{"path":"docs/nope.pptx"}', true, 404],
    ["a file LibreOffice is not asked to convert", '{"path":"notes/Welcome.md"}', true, 415],
  ])("refuses %s", async (_label, body, withCookie, status) => {
    expect((await convert(body, withCookie)).status).toBe(status);
  });

  it("answers a presentation with PDF bytes, converted once", { timeout: 180_000 }, async () => {
    const first = await convert('{"path":"/docs/atlas-pitch.pptx"}');
    expect(first.status).toBe(200);
    expect(first.headers["content-type"]).toBe("application/pdf");
    expect(first.body.subarray(0, 5).toString()).toBe("%PDF-");
    const again = await convert('{"path":"docs/atlas-pitch.pptx"}');
    expect(again.body.equals(first.body)).toBe(true);
  });

  it("keeps the vault path off LibreOffice's command line", () => {
    const args = officeArgs("/tmp/p", "/tmp/out", "/tmp/w/document.pptx");
    expect(args.slice(-5)).toEqual(["--convert-to", "pdf", "--outdir", "/tmp/out", "/tmp/w/document.pptx"]);
    expect(args[0]).toBe("-env:UserInstallation=file:///tmp/p");
  });
});
