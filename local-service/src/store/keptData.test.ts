// The service as `make service` runs it, stopped and started again on the same data folder:
// what it accepted before is still there, whether it was stopped or killed.
import { afterAll, describe, expect, it } from "vitest";
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { appendFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { request as httpRequest } from "node:http";
import { REPO_ROOT } from "../server";

const dataDir = mkdtempSync(join(tmpdir(), "quelvo-kept-"));
afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

interface Running {
  child: ChildProcess;
  port: number;
  exited: Promise<number | null>;
}

/** Starts main.ts on a free port; resolves once it is ready, rejects with its output when it exits first. */
function startService(dir = dataDir): Promise<Running> {
  const child = spawn(process.execPath, ["--import", "tsx", join(REPO_ROOT, "local-service", "src", "main.ts")], {
    cwd: REPO_ROOT,
    env: { ...process.env, PORT: "0", QUELVO_SERVICE_DATA: dir, QUELVO_GRANTS_FILE: undefined },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const exited = new Promise<number | null>((done) => child.once("exit", (code) => done(code)));
  let output = "";
  return new Promise((resolve, reject) => {
    const seen = (chunk: Buffer) => {
      output += chunk.toString();
      const ready = /local service ready at http:\/\/m\.localhost:(\d+)\//.exec(output);
      if (ready) resolve({ child, port: Number(ready[1]), exited });
    };
    child.stdout!.on("data", seen);
    child.stderr!.on("data", seen);
    void exited.then((code) => reject(new Error(`exited ${code}: ${output}`)));
  });
}

async function stopService(svc: Running, signal: NodeJS.Signals): Promise<void> {
  svc.child.kill(signal);
  await svc.exited;
}

interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  text: string;
}

function call(port: number, method: string, path: string, options: { body?: unknown; headers?: Record<string, string> } = {}): Promise<Answer> {
  const body = options.body === undefined ? undefined : Buffer.from(typeof options.body === "string" ? options.body : JSON.stringify(options.body));
  return new Promise((resolve, reject) => {
    const req = httpRequest(
      { host: "127.0.0.1", port, method, path, headers: { Host: `m.localhost:${port}`, ...options.headers, ...(body ? { "Content-Length": String(body.length) } : {}) } },
      (res) => {
        const parts: Buffer[] = [];
        res.on("data", (c: Buffer) => parts.push(c));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, text: Buffer.concat(parts).toString("utf8") }));
        res.on("error", reject);
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

const json = (a: Answer) => JSON.parse(a.text) as Record<string, any>;

let token = "";
const api = (port: number, method: string, path: string, body?: unknown, headers: Record<string, string> = {}) =>
  call(port, method, path, { body, headers: { Authorization: `Bearer ${token}`, ...headers } });

describe("the local service's data across restarts", () => {
  it("keeps notes, lists, plans, meetings, conversations, risks and mutation ids after a stop, and a write answered just before a kill", async () => {
    let svc = await startService();
    token = json(await call(svc.port, "POST", "/__control/tokens")).access_token;
    const p = svc.port;

    const noteWrite = { path: "/api/mobile/vault/file?path=notes/kept.md", body: "# Kept\n\nWritten before the restart.\n" };
    expect((await api(p, "PUT", noteWrite.path, noteWrite.body, { "X-Quelvo-Mutation-Id": "mut-kept-1" })).status).toBe(201);
    expect((await api(p, "PUT", "/api/mobile/vault/file?path=lists/kept.md", "| Name |\n| --- |\n| one |\n")).status).toBe(201);
    expect((await api(p, "PUT", "/api/mobile/planner/2026-12-18", "- [ ] kept task\n")).status).toBe(200);
    const meeting = json(await api(p, "POST", "/api/mobile/meetings", { title: "Kept sync" }));
    const segments = [{ speaker: "Me", text: "first line", ts: 1 }, { speaker: "Them", text: "second line", ts: 2 }];
    expect((await api(p, "POST", `/api/mobile/meetings/${meeting.id}/transcript`, { segments })).status).toBe(200);
    expect((await api(p, "PUT", `/api/mobile/meetings/${meeting.id}/notes`, "typed during the meeting")).status).toBe(200);
    expect((await api(p, "POST", "/api/desktop/chat", { prompt: "What pricing tiers did we settle on?" })).status).toBe(200);
    expect((await api(p, "PATCH", "/api/mobile/risks/risk-1", { acked: true })).status).toBe(200);

    await stopService(svc, "SIGTERM");
    svc = await startService();
    const q = svc.port;
    const kept: Array<[string, (a: Answer) => void]> = [
      ["/api/mobile/vault/file?path=notes/kept.md", (a) => expect(a.text).toBe(noteWrite.body)],
      ["/api/mobile/vault/file?path=lists/kept.md", (a) => expect(a.text).toContain("| one |")],
      ["/api/mobile/planner/2026-12-18", (a) => expect(json(a).markdown).toBe("- [ ] kept task\n")],
      [`/api/mobile/meetings/${meeting.id}`, (a) => {
        expect(json(a).transcript).toEqual(segments);
        expect(json(a).raw_notes).toBe("typed during the meeting");
      }],
      ["/api/mobile/chat/sessions", (a) => expect(a.text).toContain("What pricing tiers did we settle on?")],
      ["/api/mobile/risks", (a) => expect(json(a).risks.find((r: { id: string }) => r.id === "risk-1").acked).toBe(true)],
    ];
    for (const [path, check] of kept) {
      const answer = await api(q, "GET", path);
      expect(answer.status, path).toBe(200);
      check(answer);
    }
    // The mutation id is still known: the same write is answered again, not applied twice; another write under it is refused.
    const replay = await api(q, "PUT", noteWrite.path, noteWrite.body, { "X-Quelvo-Mutation-Id": "mut-kept-1" });
    expect([replay.status, replay.headers["x-quelvo-replayed"]]).toEqual([201, "true"]);
    expect((await api(q, "PUT", noteWrite.path, "other text", { "X-Quelvo-Mutation-Id": "mut-kept-1" })).status).toBe(409);
    // A new meeting does not take the id of a kept one.
    expect(json(await api(q, "POST", "/api/mobile/meetings", { title: "Next" })).id).not.toBe(meeting.id);

    // Killed right after answering: the write it answered is kept, and later appends start on a line of their own.
    expect((await api(q, "POST", `/api/mobile/meetings/${meeting.id}/transcript`, { segments: [{ speaker: "Me", text: "third line", ts: 3 }] })).status).toBe(200);
    await stopService(svc, "SIGKILL");
    // What a kill in the middle of an append leaves: a last line without its end.
    const transcripts = join(dataDir, "state", "transcripts");
    for (const name of readdirSync(transcripts)) appendFileSync(join(transcripts, name), '{"speaker":"Me","te');
    svc = await startService();
    expect((await api(svc.port, "POST", `/api/mobile/meetings/${meeting.id}/transcript`, { segments: [{ speaker: "Me", text: "fourth line", ts: 4 }] })).status).toBe(200);
    const detail = json(await api(svc.port, "GET", `/api/mobile/meetings/${meeting.id}`));
    expect(detail.transcript.map((s: { text: string }) => s.text)).toEqual(["first line", "second line", "third line", "fourth line"]);
    await stopService(svc, "SIGTERM");
  }, 120_000);

  it("refuses to start over a data file it cannot read, leaving the file as it was, and lets one service at a time use a folder", async () => {
    const svc = await startService();
    await expect(startService()).rejects.toThrow(/another local service .* is using/);
    // What `make run` asks first: a service already running on the folder is used, on its port only.
    const plan = (port: number) => spawnSync(process.execPath, ["--import", "tsx", join(REPO_ROOT, "local-service", "src", "runPlan.ts"), String(port)], {
      cwd: REPO_ROOT, env: { ...process.env, QUELVO_SERVICE_DATA: dataDir }, encoding: "utf8",
    });
    const reuse = plan(svc.port);
    expect([reuse.status, reuse.stdout]).toEqual([0, `reuse http://m.localhost:${svc.port}/\n`]);
    const elsewhere = plan(svc.port === 1 ? 2 : 1);
    expect([elsewhere.status, elsewhere.stderr]).toEqual([1, expect.stringContaining(`is using ${dataDir} on port ${svc.port}`)]);
    await stopService(svc, "SIGTERM");
    expect(plan(svc.port).stdout).toBe("start\n");

    const file = join(dataDir, "state", "risks.json");
    writeFileSync(file, "{ torn");
    await expect(startService()).rejects.toThrow(/risks\.json is not valid JSON/);
    expect(readFileSync(file, "utf8")).toBe("{ torn");
  }, 60_000);
});
