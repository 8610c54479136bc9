// The service's data folder when the disk fills up or a file goes missing: a write that cannot
// be kept changes nothing, and a start keeps what it finds.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { appendFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, relative } from "node:path";
import { startLocalService, type RunningService, type ServiceResponse } from "../testing";
import type { Disk } from "./fileJournal";
import { lockDataFolder, lockText, markOf } from "./dataFolder";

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
      else if (entry.isSymbolicLink()) out[relative(dir, full)] = `link to ${readlinkSync(full)}`;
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

describe("a start on a data folder that lost or holds a strange file", () => {
  const base = newFolder();
  let meeting = "";
  const notes = "notes of a meeting that must outlive a lost risks file";
  const mutation = { path: "/api/mobile/vault/file?path=notes/ledgered.md", body: "# Ledgered\n" };
  beforeAll(async () => {
    const c = await open(base);
    meeting = (await api(c, "POST", "/api/mobile/meetings", { title: "Lost file sync" })).json<{ id: string }>().id;
    expect((await api(c, "PUT", `/api/mobile/meetings/${meeting}/notes`, notes)).status).toBe(200);
    expect((await api(c, "POST", `/api/mobile/meetings/${meeting}/transcript`, { segments: [{ speaker: "Me", text: "said once", ts: 1 }] })).status).toBe(200);
    expect((await api(c, "PUT", mutation.path, mutation.body, "mut-ledgered")).status).toBe(201);
    expect((await api(c, "POST", "/api/desktop/chat", { prompt: "Which tiers for Atlas?" })).status).toBe(200);
    await c.svc.stop();
  }, 60_000);

  const state = (dir: string, name: string) => join(dir, "state", name);
  const ledgerText = (dir: string) => readFileSync(state(dir, "ledger.jsonl"), "utf8");
  const transcriptFile = (dir: string) => join(dir, "state", "transcripts", readdirSync(join(dir, "state", "transcripts")).find((n) => n.endsWith(".jsonl"))!);
  const meetingsFiles = (dir: string) => readdirSync(join(dir, "state")).filter((n) => n.startsWith("meetings-")).map((n) => join(dir, "state", n));

  // What happens to the folder, then what the start must do: refuse naming the file, or start
  // with `check` holding and no file changed but those under `changes` (and bytes kept aside).
  const cases: Array<{
    name: string;
    damage: (dir: string) => void;
    refused?: RegExp;
    check?: (c: Client, dir: string) => Promise<void>;
    changes?: string[];
  }> = [
    {
      name: "risks file missing: no risks, the rest as kept",
      damage: (dir) => rmSync(state(dir, "risks.json")),
      check: async (c) => {
        expect(JSON.parse(await get(c, "/api/mobile/risks")).risks).toEqual([]);
        const detail = JSON.parse(await get(c, `/api/mobile/meetings/${meeting}`));
        expect([detail.raw_notes, detail.transcript.length]).toEqual([notes, 1]);
        expect(await get(c, "/api/mobile/chat/sessions")).toContain("Which tiers for Atlas?");
        const replay = await api(c, "PUT", mutation.path, mutation.body, "mut-ledgered");
        expect(replay.headers["x-quelvo-replayed"]).toBe("true");
      },
    },
    {
      name: "risks file a link to nothing: refused by name",
      damage: (dir) => {
        rmSync(state(dir, "risks.json"));
        symlinkSync(join(dir, "elsewhere", "risks.json"), state(dir, "risks.json"));
      },
      refused: /risks\.json is a link to .*elsewhere\/risks\.json, which cannot be reached/,
    },
    {
      name: "meetings file missing: no meetings, risks and ledger as kept",
      damage: (dir) => meetingsFiles(dir).forEach((f) => rmSync(f)),
      check: async (c) => {
        expect(JSON.parse(await get(c, "/api/mobile/meetings")).meetings).toEqual([]);
        expect(JSON.parse(await get(c, "/api/mobile/risks")).risks.length).toBeGreaterThan(0);
        expect((await api(c, "PUT", mutation.path, mutation.body, "mut-ledgered")).headers["x-quelvo-replayed"]).toBe("true");
      },
    },
    {
      name: "ledger and conversations missing: neither comes back as the sample",
      damage: (dir) => {
        rmSync(state(dir, "ledger.jsonl"));
        rmSync(join(dir, "state", "conversations"), { recursive: true });
      },
      check: async (c) => {
        expect(JSON.parse(await get(c, "/api/mobile/chat/sessions")).sessions).toEqual([]);
        expect(JSON.parse(await get(c, `/api/mobile/meetings/${meeting}`)).raw_notes).toBe(notes);
      },
    },
    {
      name: "vaults missing: empty vaults, not the sample, beside the kept meetings",
      damage: (dir) => rmSync(join(dir, "vaults"), { recursive: true }),
      check: async (c) => {
        expect(JSON.parse(await get(c, "/api/mobile/vault/tree")).nodes).toEqual([]);
        expect(JSON.parse(await get(c, `/api/mobile/meetings/${meeting}`)).raw_notes).toBe(notes);
      },
      changes: ["vaults/"],
    },
    {
      name: "a first start cut short while seeding: seeded again",
      damage: (dir) => writeFileSync(state(dir, ".seeding"), ""),
      check: async (c) => {
        expect(JSON.parse(await get(c, "/api/mobile/meetings")).meetings.length).toBeGreaterThan(1);
        expect(await get(c, `/api/mobile/meetings/${meeting}`)).toBe("status 404");
      },
      changes: ["state/"],
    },
    {
      name: "a folder in place of the risks file: refused by name",
      damage: (dir) => {
        rmSync(state(dir, "risks.json"));
        mkdirSync(state(dir, "risks.json"));
      },
      refused: /risks\.json is a folder, not a file/,
    },
    {
      name: "a folder in place of the lock: refused by name",
      damage: (dir) => mkdirSync(join(dir, "service.lock")),
      refused: /service\.lock is not a lock file/,
    },
    {
      name: "a transcript ending in junk without a newline: cut off, kept beside it and told",
      damage: (dir) => appendFileSync(transcriptFile(dir), '{"speaker":"Me","te'),
      check: async (c, dir) => {
        expect(JSON.parse(await get(c, `/api/mobile/meetings/${meeting}`)).transcript.length).toBe(1);
        const folder = join(dir, "state", "transcripts");
        const aside = readdirSync(folder).filter((n) => n.includes(".jsonl.cut-"));
        expect(aside.map((n) => readFileSync(join(folder, n), "utf8"))).toEqual(['{"speaker":"Me","te']);
      },
      changes: ["state/transcripts/"],
    },
    {
      name: "a ledger that is junk without a newline: kept beside it, not dropped silently",
      damage: (dir) => writeFileSync(state(dir, "ledger.jsonl"), "junk without an end"),
      check: async (_c, dir) => {
        expect(ledgerText(dir)).toBe("");
        const aside = readdirSync(join(dir, "state")).filter((n) => n.startsWith("ledger.jsonl.cut-"));
        expect(aside.map((n) => readFileSync(state(dir, n), "utf8"))).toEqual(["junk without an end"]);
      },
      changes: ["state/ledger.jsonl"],
    },
  ];

  it.each(cases)("$name", async ({ damage, refused, check, changes }) => {
    const dir = newFolder();
    cpSync(base, dir, { recursive: true });
    damage(dir);
    const before = folderSnapshot(dir);
    const told = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      if (refused) {
        await expect(open(dir)).rejects.toThrow(refused);
        expect(folderSnapshot(dir)).toEqual(before);
        return;
      }
      const c = await open(dir);
      await check!(c, dir);
      await c.svc.stop();
      const kept = (files: Record<string, string>) =>
        Object.fromEntries(Object.entries(files).filter(([f]) => !f.includes(".cut-") && !(changes ?? []).some((prefix) => f.startsWith(prefix))));
      expect(kept(folderSnapshot(dir))).toEqual(kept(before));
      const cut = Object.keys(folderSnapshot(dir)).filter((f) => f.includes(".cut-"));
      if (cut.length > 0) expect(told.mock.calls.flat().join("\n")).toContain(`kept in ${join(dir, cut[0]!)}`);
    } finally {
      told.mockRestore();
    }
  });
});

describe("the data folder's lock", () => {
  const dir = newFolder();
  const lock = join(dir, "service.lock");
  // Another live process, which is not a service: the id a killed service's lock holds may belong to it.
  const other = spawn("sleep", ["120"], { stdio: "ignore" });
  afterAll(() => other.kill());

  const cases: Array<[string, boolean, () => string]> = [
    ["a live service: its id with its start time in this boot", false, () => lockText(markOf(other.pid!))],
    ["an id now taken by another process (another start time)", true, () => lockText({ ...markOf(other.pid!), start: "1" })],
    ["an id from an earlier boot", true, () => lockText({ ...markOf(other.pid!), boot: "00000000-0000-0000-0000-000000000000" })],
    ["an older service's id alone, now another program's", true, () => String(other.pid)],
    ["an id no process has", true, () => lockText({ ...markOf(process.pid), pid: 2 ** 22 + 1 })],
    ["junk", true, () => "not a process"],
  ];
  it.each(cases)("%s: taken over: %s", (_name, takenOver, text) => {
    writeFileSync(lock, text());
    const result = lockDataFolder(dir);
    expect(result.ok).toBe(takenOver);
    if (result.ok) {
      expect(readFileSync(lock, "utf8")).toBe(lockText(markOf(process.pid)));
      result.release();
    } else {
      expect(result.reason).toBe(`another local service (process ${other.pid}) is using ${dir}`);
    }
  });
});
