import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { startLocalService, type RunningService } from "../testing";

let svc: RunningService;
let auth: Record<string, string>;

beforeAll(async () => {
  svc = await startLocalService({ eventGapMs: 0 });
}, 60_000);
afterAll(async () => {
  await svc.stop();
});
beforeEach(() => {
  svc.reset();
  auth = { Authorization: `Bearer ${svc.issueTokens().access_token}` };
});

let mutation = 0;
async function send(method: string, path: string, body: unknown, extra: Record<string, string> = {}) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  return svc.request(path, { method, headers: { ...auth, "Content-Type": "application/json", "X-Quelvo-Mutation-Id": `m-${++mutation}`, ...extra }, body: text });
}
const get = (path: string) => svc.request(path, { headers: auth });

async function startMeeting(title = "Atlas launch sync", extra: Record<string, unknown> = {}): Promise<string> {
  const res = await send("POST", "/api/mobile/meetings", { title, template: "default", source: "desktop-dual", ...extra });
  expect(res.status).toBe(201);
  return res.json<{ id: string }>().id;
}

describe("meeting endpoints", () => {
  it("runs a capture from start to an enhanced note whose items can be committed to next steps", async () => {
    const id = await startMeeting("Atlas launch sync", { attendees: ["Mara"], project_id: "atlas" });
    const listed = (await get("/api/mobile/meetings")).json<{ meetings: Array<{ id: string; status: string }> }>().meetings;
    expect(listed[0]).toMatchObject({ id, status: "live" });

    const base = `/api/mobile/meetings/${encodeURIComponent(id)}`;
    expect((await send("POST", `${base}/transcript`, { segments: [{ speaker: "Me", text: "The certification slipped a week.", ts: 1200 }] })).status).toBe(200);
    expect((await send("POST", `${base}/transcript`, { segments: [{ speaker: "Them", text: "I'll call the provider tomorrow.", ts: 5300 }] })).status).toBe(200);
    const notes = await svc.request(`${base}/notes`, { method: "PUT", headers: { ...auth, "Content-Type": "text/markdown; charset=utf-8" }, body: "- [ ] Share the revised plan\n" });
    expect(notes.status).toBe(200);
    expect(notes.json()).toMatchObject({ ok: true });
    expect((await send("POST", `${base}/stop`, { duration_min: 12 })).json()).toMatchObject({ meeting: { status: "done", duration_min: 12 } });

    const enhanced = await send("POST", `${base}/enhance`, { template: "sales", llm_id: "" });
    expect(enhanced.status).toBe(200);
    const result = enhanced.json<{ markdown: string; path: string; next_steps: string[] }>();
    expect(result.next_steps).toEqual(["Share the revised plan", "I'll call the provider tomorrow"]);
    expect(result.path).toMatch(/^meetings\/\d{4}-\d{2}-\d{2}-atlas-launch-sync(-\d+)?\.md$/);
    expect(readFileSync(join(svc.vaultDir, result.path), "utf8")).toBe(result.markdown);

    const detail = (await get(base)).json<{ meeting: { title: string; enhanced: boolean; template: string }; raw_notes: string; note: string; note_path: string }>();
    expect(detail).toMatchObject({ raw_notes: "- [ ] Share the revised plan\n", note: result.markdown, note_path: result.path, meeting: { title: "Atlas launch sync", enhanced: true, template: "sales" } });

    // The drafted note's boxes are proposals: only committed items become next steps, once each.
    const stepsBefore = (await get("/api/mobile/nextsteps")).json<{ count: number }>().count;
    const commit = await send("POST", `${base}/commit-actions`, { items: ["Share the revised plan"], target: "" });
    expect(commit.json()).toMatchObject({ committed: 1 });
    expect((await send("POST", `${base}/commit-actions`, { items: ["share the revised plan", "Call the provider"], target: "" })).json()).toMatchObject({ committed: 1 });
    const steps = (await get("/api/mobile/nextsteps")).json<{ count: number; groups: Array<{ items: Array<{ text: string; project: string }> }> }>();
    expect(steps.count).toBe(stepsBefore + 2);
    const added = steps.groups.flatMap((g) => g.items).filter((i) => i.text === "Share the revised plan" || i.text === "Call the provider");
    expect(added.map((i) => i.project)).toEqual(["atlas", "atlas"]);
  });

  it("answers a repeated write with the same mutation id once, and refuses the id for another body", async () => {
    const id = await startMeeting();
    const path = `/api/mobile/meetings/${id}/transcript`;
    const body = { segments: [{ speaker: "Me", text: "Once.", ts: 10 }] };
    const first = await send("POST", path, body, { "X-Quelvo-Mutation-Id": "seg-1" });
    const again = await send("POST", path, body, { "X-Quelvo-Mutation-Id": "seg-1" });
    expect(again.headers["x-quelvo-replayed"]).toBe("true");
    expect(again.json()).toEqual(first.json());
    expect((await send("POST", path, { segments: [{ speaker: "Me", text: "Other.", ts: 11 }] }, { "X-Quelvo-Mutation-Id": "seg-1" })).status).toBe(409);
    const enhanced = (await send("POST", `/api/mobile/meetings/${id}/enhance`, {})).json<{ markdown: string }>();
    expect(enhanced.markdown.match(/Once\./g)).toHaveLength(1);
  });

  it("takes the brief route before the id route and draws it from related earlier meetings", async () => {
    const scheduledOnly = await get("/api/mobile/meetings/brief?title=Harbor%20follow-up&attendees=&project_id=");
    expect(scheduledOnly.status).toBe(200);
    expect(scheduledOnly.json()).toMatchObject({ brief: { empty: true, prior_meetings: [] } });
    const fresh = (await get("/api/mobile/meetings/brief?title=Orchard%20debrief&attendees=&project_id=")).json<{ brief: { empty: boolean; prior_meetings: Array<{ title: string }>; risks: Array<{ title: string; severity: string }> } }>().brief;
    expect(fresh.prior_meetings.map((m) => m.title)).toEqual(["Orchard interview debrief"]);
    expect(fresh.risks).toContainEqual({ title: "Interview panel not staffed", severity: "medium" });
    const nothing = (await get("/api/mobile/meetings/brief?title=&attendees=&project_id=")).json<{ brief: { empty: boolean } }>().brief;
    expect(nothing.empty).toBe(true);
  });

  it.each([
    ["POST", "/api/mobile/meetings", { title: "  " }, 400],
    ["POST", "/api/mobile/meetings", { title: "x", attendees: "Mara" }, 400],
    ["POST", "/api/mobile/meetings", { title: "x", source: "server-bot" }, 400],
    ["POST", "/api/mobile/meetings", "not json", 400],
    ["POST", "/api/mobile/meetings/mtg-201/transcript", { segments: [] }, 400],
    ["POST", "/api/mobile/meetings/mtg-201/transcript", { segments: [{ speaker: "Me", text: "   ", ts: 1 }] }, 400],
    ["POST", "/api/mobile/meetings/mtg-201/transcript", { segments: [{ speaker: "Me", text: "hi", ts: -1 }] }, 400],
    ["POST", "/api/mobile/meetings/mtg-201/stop", { duration_min: 1.5 }, 400],
    ["POST", "/api/mobile/meetings/mtg-201/commit-actions", { items: [" "], target: "" }, 400],
    ["POST", "/api/mobile/meetings/nope/enhance", {}, 404],
    ["GET", "/api/mobile/meetings/nope", undefined, 404],
  ])("refuses %s %s with %j", async (method, path, body, status) => {
    const res = method === "GET" ? await get(path) : await send(method, path, body);
    expect(res.status).toBe(status);
    expect(res.headers["content-type"]).toMatch(/application\/json/);
  });
});
