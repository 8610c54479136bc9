// Office documents to PDF with LibreOffice in headless mode, for the hosted page's viewer.
// Each converter has its own LibreOffice profile (made on its first run, which is the slow one)
// and each run its own work folder; results are kept by the input's SHA-256 so a document
// converts once per service run. Runs are one at a time, so the profile is never shared.
import { execFile, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, extname, join } from "node:path";
import { pathToFileURL } from "node:url";

/** Extensions LibreOffice is asked to convert; anything else is refused before it starts. */
export const CONVERTIBLE = new Set(["pptx", "ppt", "odp", "key", "pages", "numbers", "odg", "vsdx", "docx", "doc", "odt", "xlsx", "xls", "ods", "rtf"]);
export const CONVERSION_TIME_LIMIT_MS = 300_000;

export type Conversion = { ok: true; pdf: Buffer } | { ok: false; status: number; reason: string };

export function officeArgs(profileDir: string, outDir: string, input: string): string[] {
  return [
    `-env:UserInstallation=${pathToFileURL(profileDir).href}`,
    "--headless", "--norestore", "--nolockcheck", "--nodefault", "--nologo",
    "--convert-to", "pdf", "--outdir", outDir, input,
  ];
}

export class OfficeConverter {
  private readonly done = new Map<string, Buffer>();
  private queue: Promise<unknown> = Promise.resolve();
  private profileDir: string | null = null;
  private running: ChildProcess | null = null;

  constructor(private readonly binary = process.env.QUELVO_SOFFICE ?? "soffice") {}

  /** Removes the LibreOffice profile; a later conversion makes a new one. */
  dispose(): void {
    this.running?.kill("SIGKILL");
    if (this.profileDir) rmSync(this.profileDir, { recursive: true, force: true });
    this.profileDir = null;
  }

  convert(name: string, bytes: Buffer): Promise<Conversion> {
    const ext = extname(name).slice(1).toLowerCase();
    if (!CONVERTIBLE.has(ext)) return Promise.resolve({ ok: false, status: 415, reason: `cannot convert .${ext} files` });
    const key = createHash("sha256").update(bytes).digest("hex");
    const cached = this.done.get(key);
    if (cached) return Promise.resolve({ ok: true, pdf: cached });
    const run = this.queue.then(() => this.run(key, ext, bytes));
    this.queue = run.catch(() => undefined);
    return run;
  }

  private async run(key: string, ext: string, bytes: Buffer): Promise<Conversion> {
    const cached = this.done.get(key);
    if (cached) return { ok: true, pdf: cached };
    this.profileDir ??= mkdtempSync(join(tmpdir(), "quelvo-office-profile-"));
    const work = mkdtempSync(join(tmpdir(), "quelvo-convert-"));
    try {
      // The input keeps only a safe name: the vault path never reaches the command line.
      const input = join(work, `document.${ext}`);
      writeFileSync(input, bytes);
      const outDir = join(work, "out");
      const failure = await new Promise<string | null>((resolve) => {
        this.running = execFile(this.binary, officeArgs(this.profileDir!, outDir, input), { timeout: CONVERSION_TIME_LIMIT_MS, env: { ...process.env, HOME: work } }, (err, _stdout, stderr) => {
          this.running = null;
          resolve(err ? (err.killed ? "the conversion took too long" : (String(stderr).trim() || err.message)) : null);
        });
      });
      const produced = safeReaddir(outDir).find((f) => f === `${basename(input, `.${ext}`)}.pdf`);
      if (failure || !produced) return { ok: false, status: 502, reason: failure ?? "LibreOffice produced no PDF" };
      const pdf = readFileSync(join(outDir, produced));
      this.done.set(key, pdf);
      return { ok: true, pdf };
    } finally {
      rmSync(work, { recursive: true, force: true });
    }
  }
}

function safeReaddir(dir: string): string[] {
  try {
    return readdirSync(dir);
  } catch {
    return [];
  }
}
