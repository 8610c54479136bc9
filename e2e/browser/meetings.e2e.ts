// Meetings in Chromium against the local service: the list with upcoming entries from the host
// page, the brief, a meeting's note with its action items committed (checked against the
// request log), a hostile note, and the failure texts with their ways to try again.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const MEETINGS = "/api/mobile/meetings";

async function open(route = "/meetings", beforeLoad?: (page: Page) => Promise<void>) {
  const opened = await app.open({ route, signedIn: true, beforeLoad, context: { viewport: { width: 1440, height: 900 } } });
  page = opened.page;
  await page.waitForSelector(".dm-root");
  await page.emulateMedia({ reducedMotion: "reduce" });
}

async function api(method: string, path: string, body?: unknown): Promise<unknown> {
  const headers = { Authorization: `Bearer ${app.service.issueTokens().access_token}`, "Content-Type": "application/json" };
  const res = await app.service.request(path, { method, headers, body: typeof body === "string" ? body : body === undefined ? undefined : JSON.stringify(body) });
  expect(res.status, `${method} ${path}: ${res.text}`).toBeLessThan(300);
  return res.json();
}

/** A finished meeting with a transcript and notes, enhanced on the service. */
async function enhancedMeeting(title: string): Promise<string> {
  const { id } = (await api("POST", MEETINGS, { title, template: "default" })) as { id: string };
  await api("POST", `${MEETINGS}/${id}/transcript`, { segments: [{ speaker: "Me", text: "The launch review moved to Friday. I'll send the agenda today.", ts: 1000 }] });
  const headers = { Authorization: `Bearer ${app.service.issueTokens().access_token}`, "Content-Type": "text/markdown; charset=utf-8" };
  await app.service.request(`${MEETINGS}/${id}/notes`, { method: "PUT", headers, body: "- [ ] Book the room\n" });
  await api("POST", `${MEETINGS}/${id}/stop`, { duration_min: 14 });
  await api("POST", `${MEETINGS}/${id}/enhance`, { llm_id: "" });
  return id;
}

const row = (title: string) => page.locator(".dm-row", { hasText: title });
const toast = () => page.locator(".dm-toast");

describe("meeting list", () => {
  it("lists recent meetings with their badges, and the host's upcoming entries counting only attendee lists", async () => {
    await enhancedMeeting("Pricing sync");
    const soon = new Date(Date.now() + 10 * 60_000).toISOString();
    const later = new Date(Date.now() + 90 * 60_000).toISOString();
    await open("/meetings", async (p) => {
      await p.addInitScript(([a, b]) => {
        (window as unknown as { __quelvoUpcomingMeetings: unknown }).__quelvoUpcomingMeetings = [
          { id: "u2", start: b, title: "Board prep", attendees: "Mara, Jon" },
          { id: "u1", start: a, title: "Design review", attendees: ["Mara", "Jon"] },
        ];
      }, [soon, later]);
    });
    await row("Pricing sync").waitFor();
    expect(await row("Pricing sync").textContent()).toMatch(/Today · .* · 14 min.*Note ready/);
    expect(await row("Atlas launch stand-up").locator(".dm-badge").textContent()).toBe("Transcript");
    const upcoming = page.locator(".dm-up-row");
    expect(await upcoming.allTextContents()).toEqual([
      expect.stringMatching(/^Design review(in 10 min|in 9 min) · 2 people/),
      expect.stringMatching(/^Board prepin 2 hr\s*Start capture$/),
    ]);
    await workspaceScreenshot(page, "meetings-list");
  });

  it("shows a failed load with Refresh and Try again, and Try again loads the list", async () => {
    app.service.fault({ path: MEETINGS, method: "GET", status: 500, times: 1 });
    await open();
    await page.getByText("Couldn't load your meetings.").waitFor();
    await page.getByRole("button", { name: "Refresh" }).waitFor();
    await page.getByRole("button", { name: "Try again" }).click();
    await row("Orchard interview debrief").waitFor();
    expect(logged(app, "GET", MEETINGS)).toHaveLength(2);
  });

  it("starts a capture from the title field with the chosen template and source", async () => {
    await open();
    await page.getByRole("button", { name: "Sales" }).click();
    await page.getByRole("button", { name: "Mic only" }).click();
    await page.getByLabel("Meeting title").fill("  Renewal call ");
    await page.getByLabel("Meeting title").press("Enter");
    await page.waitForSelector(".dm-root--live");
    expect(await page.locator(".dm-list").count()).toBe(0);
  });
});

describe("brief", () => {
  it("asks again as the title is typed, shows what earlier meetings left, and recovers from a failure", async () => {
    app.service.fault({ path: `${MEETINGS}/brief`, method: "GET", status: 503, times: 1 });
    await open();
    await page.getByRole("button", { name: "Prepare with a brief" }).click();
    const rail = page.locator(".dm-brief-rail");
    await rail.getByText("Couldn't load the brief — you can still start fresh.").waitFor();
    await rail.getByRole("button", { name: "Try again" }).click();
    await rail.getByText("No prior context yet — start fresh.").waitFor();
    expect(logged(app, "GET", `${MEETINGS}/brief`).map((r) => r.query)).toContainEqual({ title: "", attendees: "", project_id: "" });
    await page.getByLabel("Meeting title").pressSequentially("Orchard");
    await rail.getByText("Orchard interview debrief").waitFor();
    await rail.getByText("Interview panel not staffed").waitFor();
    await page.getByRole("button", { name: "Hide brief" }).click();
    expect(await rail.count()).toBe(0);
  });
});

describe("meeting note", () => {
  it("opens from the route with the rendered note, and commits the chosen action items", async () => {
    const id = await enhancedMeeting("Launch review");
    await open(`/meetings?id=${id}`);
    await page.locator(".dm-post-head h1", { hasText: "Launch review" }).waitFor();
    await page.locator(".dm-note-md h2", { hasText: "Action items" }).waitFor();
    const items = page.locator(".dm-post-rail").getByRole("checkbox");
    expect(await items.allTextContents()).toEqual(["Book the room", "I'll send the agenda today"]);
    await items.nth(0).click();
    expect(await items.nth(0).getAttribute("aria-checked")).toBe("false");
    await workspaceScreenshot(page, "meetings-note");
    app.service.clearLog();
    await page.getByRole("button", { name: "Commit to Next Steps" }).click();
    await page.getByText("1 added to Next Steps").waitFor();
    const commits = logged(app, "POST", `${MEETINGS}/${id}/commit-actions`);
    expect(commits.map((r) => JSON.parse(r.body))).toEqual([{ items: ["I'll send the agenda today"], target: "" }]);
    expect(commits[0]!.headers["x-quelvo-mutation-id"]).toBeTruthy();
    await page.getByRole("button", { name: "View in Plan" }).waitFor();
  });

  it("keeps a hostile note inert and still lists its check boxes", async () => {
    const hostile = [
      "# Notes <script>window.__pwned = 1</script>",
      '<img src="x" onerror="window.__pwned = 2">',
      "[click](javascript:window.__pwned=3) <iframe src=\"https://example.com\"></iframe>",
      '<a href="https://example.com" onclick="window.__pwned=4" style="position:fixed">x</a>',
      "- [ ] Real item <b>bold</b>",
    ].join("\n\n");
    app.service.fault({ path: `${MEETINGS}/mtg-999`, method: "GET", status: 200, body: { meeting: { title: "Hostile" }, note: hostile, note_path: "vault:///meetings/hostile.md" } });
    await open("/meetings?id=mtg-999");
    await page.locator(".dm-post-head h1", { hasText: "Hostile" }).waitFor();
    const note = page.locator(".dm-note-md");
    await note.waitFor();
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(await note.locator("script, iframe, [onerror], [onclick], [style]").count()).toBe(0);
    expect(await note.locator('a[href^="javascript"]').count()).toBe(0);
    expect(await page.locator(".dm-post-rail").getByRole("checkbox").allTextContents()).toEqual(["Real item <b>bold</b>"]);
    await page.getByRole("button", { name: "Open in Viewer" }).waitFor();
  });

  it("says when the record can't be read, and keeps the note through failed re-enhance and commit", async () => {
    const id = await enhancedMeeting("Budget review");
    app.service.fault({ path: `${MEETINGS}/${id}`, method: "GET", status: 500, times: 1 });
    await open(`/meetings?id=${id}`);
    await page.getByText("Couldn't load the meeting record.").waitFor();
    expect(await page.locator(".dm-post-head h1").textContent()).toBe("Meeting");
    await page.getByText("No enhanced note yet.").waitFor();
    expect(await page.getByRole("button", { name: "Open enhanced note" }).isDisabled()).toBe(true);

    await page.locator(".dm-post-top").getByRole("button", { name: "Meetings" }).click();
    await row("Budget review").click();
    await page.locator(".dm-note-md").waitFor();
    app.service.fault({ path: `${MEETINGS}/${id}/enhance`, method: "POST", status: 500, times: 1 });
    await page.getByRole("button", { name: "Standup" }).click();
    await toast().filter({ hasText: "Re-enhance failed" }).waitFor();
    await page.locator(".dm-note-md", { hasText: "Book the room" }).waitFor();

    app.service.fault({ path: `${MEETINGS}/${id}/commit-actions`, method: "POST", status: 500, times: 1 });
    await page.getByRole("button", { name: "Commit to Next Steps" }).click();
    await toast().filter({ hasText: "Couldn't add to Next Steps" }).waitFor();
    expect(await page.locator(".dm-post-rail").getByRole("checkbox").count()).toBe(2);

    await page.getByRole("button", { name: "Sales" }).click();
    await toast().filter({ hasText: "Note re-enhanced" }).waitFor();
    expect(JSON.parse(logged(app, "POST", `${MEETINGS}/${id}/enhance`).at(-1)!.body)).toEqual({ template: "sales", llm_id: "" });
  });
});
