// The service's data folder when the disk fills up or a file goes missing: a write that cannot
// be kept changes nothing, and a start keeps what it finds.
import { afterAll, describe, expect, it } from "vitest";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { startLocalService, type RunningService, type ServiceResponse } from "../testing";
import type { Disk } from "./fileJournal";

const folders: string[] = [];
afterAll(() => folders.forEach((dir) => rmSync(dir, { recursive: true, force: true })));
const newFolder = () => {
  const dir = mkdtempSync(join(tmpdir(), "quelvo-store-"));
  folders.push(dir);
  return dir;
};

/** A disk with `room` bytes left: a write past them stops part-way, then fails as a full disk does. */
class FillingDisk implements Disk {
  room = Infinity;
  write(fd: number, data: Uint8Array): number {
    if (this.room <= 0) throw Object.assign(new Error("ENOSPC: no space left on device, write"), { code: "ENOSPC" });
    const n = Math.min(this.room, data.length);
    this.room -= n;
    return writeSync(fd, data.subarray(0, n));
  }
}

/** Every file under `dir` (hidden ones included) with a hash of its bytes, the lock and port file aside. */
function folderSnapshot(dir: string): Record<string, string> {
  const out: Record<string, string> = {};
  const walk = (folder: string) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name !== "service.lock" && entry.name !== "port") {
        out[relative(dir, full)] = createHash("sha256").update(readFileSync(full)).digest("hex");
      }
    }
  };
  walk(dir);
  return out;
}

interface Client {
  svc: RunningService;
  token: string;
}

async function open(dataDir: string, disk?: Disk): Promise<Client> {
  const svc = await startLocalService({ dataDir, disk });
  return { svc, token: svc.issueTokens().access_token };
}

function api(c: Client, method: string, path: string, body?: unknown, mutationId?: string): Promise<ServiceResponse> {
  return c.svc.request(path, {
    method,
    headers: { Authorization: `Bearer ${c.token}`, ...(mutationId ? { "X-Quelvo-Mutation-Id": mutationId } : {}) },
    body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
  });
}

const get = async (c: Client, path: string) => {
  const answer = await api(c, "GET", path);
  return answer.status === 200 ? answer.text : `status ${answer.status}`;
};

describe("a write the disk cannot take", () => {
  it("leaves every file and every read as before, answers its mutation id only once kept, and starts again with what it answered", async () => {
    const dataDir = newFolder();
    const disk = new FillingDisk();
    let c = await open(dataDir, disk);
    const meeting = (await api(c, "POST", "/api/mobile/meetings", { title: "Disk sync" })).json<{ id: string }>().id;
    expect((await api(c, "POST", `/api/mobile/meetings/${meeting}/transcript`, { segments: [{ speaker: "Me", text: "kept line", ts: 1 }] })).status).toBe(200);

    const m = `/api/mobile/meetings/${meeting}`;
    // Each write with the reads that show it; every one touches a different set of files.
    const writes: Array<{ name: string; method: string; path: string; body: unknown; id?: string; shown: string[] }> = [
      { name: "transcript append", method: "POST", path: `${m}/transcript`, body: { segments: [{ speaker: "Them", text: "a line the disk first refuses", ts: 2 }] }, id: "mut-append", shown: [m] },
      { name: "meeting notes", method: "PUT", path: `${m}/notes`, body: "notes typed while the disk was full", id: "mut-notes", shown: [m] },
      { name: "risk acknowledgement", method: "PATCH", path: "/api/mobile/risks/risk-1", body: { acked: true }, shown: ["/api/mobile/risks"] },
      { name: "new note", method: "POST", path: "/api/mobile/notes", body: { title: "Full disk", body: "# Full disk\n" }, id: "mut-note", shown: ["/api/mobile/vault/tree?prefix=notes", "/api/mobile/vault/file?path=notes/full-disk.md"] },
      { name: "enhancement", method: "POST", path: `${m}/enhance`, body: {}, id: "mut-enhance", shown: [m, "/api/mobile/vault/tree?prefix=meetings"] },
      { name: "answer", method: "POST", path: "/api/desktop/chat", body: { prompt: "Where are the Harbor export notes?" }, shown: ["/api/mobile/chat/sessions"] },
    ];
    const acknowledged = new Map<string, string>();
    for (const w of writes) {
      const reads = async () => Promise.all(w.shown.map((p) => get(c, p)));
      const before = { files: folderSnapshot(dataDir), reads: await reads() };
      // Room for ever more bytes, so the disk fills up inside each file the write touches and between them.
      let room = 0;
      let answer: ServiceResponse;
      for (;;) {
        disk.room = room;
        answer = await api(c, w.method, w.path, w.body, w.id);
        if (answer.status !== 500) break;
        expect(folderSnapshot(dataDir), `${w.name}, ${room} bytes of room`).toEqual(before.files);
        expect(await reads(), `${w.name}, ${room} bytes of room`).toEqual(before.reads);
        room += 53;
      }
      disk.room = Infinity;
      expect(answer.status, w.name).toBeLessThan(300);
      expect(room, `${w.name} failed at least once`).toBeGreaterThan(0);
      const after = await reads();
      expect(after, w.name).not.toEqual(before.reads);
      if (w.id) {
        const again = await api(c, w.method, w.path, w.body, w.id);
        expect([again.status, again.headers["x-quelvo-replayed"]], w.name).toEqual([answer.status, "true"]);
        expect(await reads(), `${w.name} applied once`).toEqual(after);
      }
      w.shown.forEach((p, i) => acknowledged.set(p, after[i]!));
    }
    const detail = JSON.parse(acknowledged.get(m)!) as { transcript: Array<{ text: string }> };
    expect(detail.transcript.map((s) => s.text)).toEqual(["kept line", "a line the disk first refuses"]);

    await c.svc.stop();
    c = await open(dataDir);
    for (const [path, text] of acknowledged) {
      if (path === "/api/mobile/chat/sessions") expect(await get(c, path)).toContain("Where are the Harbor export notes?");
      else expect(await get(c, path), path).toBe(text);
    }
    await c.svc.stop();
  }, 120_000);
});
