// Memory in Chromium against the local service: scopes, search and project chips, the
// transcript with its cited files and tasks, the rollup passed back, and the failure paths
// (a failed list, a failed transcript, replies for a scope or selection no longer current).
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const LIST = "/api/mobile/sessions";

async function open() {
  ({ page } = await openView(app, "/sessions", ".mm3"));
}

const count = () => page.locator(".w3-head__sub").textContent();
const card = (text: string) => page.locator(".mm3-card", { hasText: text });
const detail = () => page.locator(".mm3-detail");

describe("sessions", () => {
  it("lists my sessions newest first, selects the first and shows its transcript and references", async () => {
    await open();
    await expect.poll(count).toBe("3 sessions");
    expect(await page.locator(".mm3-card__summary").first().textContent()).toBe("Drafted the Atlas launch checklist and pricing notes");
    expect(await page.locator(".mm3-node").first().getAttribute("class")).toContain("is-sel");
    await detail().locator(".mm3-msg", { hasText: "Picked up from your notes on atlas" }).waitFor();
    expect(await page.locator(".mm3-msg__text").last().textContent()).toContain("I listed the open items");
    const fileChip = detail().locator(".w3-chip", { hasText: "launch-plan.md" });
    expect(await fileChip.getAttribute("title")).toBe("projects/atlas/launch-plan.md");
    expect(await detail().locator(".w3-chip", { hasText: "referenced task" }).textContent()).toBe("✓ 1 referenced task");
    expect(await page.locator(".mm3-card", { hasText: "Harbor export" }).locator(".mm3-card__meta").textContent()).toMatch(/ · 8 turns$/);
    await workspaceScreenshot(page, "memory");

    app.service.clearLog();
    await fileChip.click();
    await expect.poll(() => app.service.requests("/api/mobile/vault/file").some((r) => r.query.path === "projects/atlas/launch-plan.md")).toBe(true);

    await detail().locator(".w3-chip", { hasText: "referenced task" }).click();
    await page.locator(".pl3").waitFor();
  });

  it("reads a rollup session's transcript with its rollup passed back", async () => {
    await open();
    await card("Weekly rollup").waitFor();
    expect(await card("Weekly rollup").locator(".w3-tag--soft").textContent()).toBe("rollup");
    app.service.clearLog();
    await card("Weekly rollup").click();
    await detail().locator(".mm3-msg", { hasText: "orchard" }).first().waitFor();
    expect(logged(app, "GET", `${LIST}/ses-103`)[0]!.query).toEqual({ rollup: "week" });
  });

  it("switching the scope clears the search and loads the scope; projects get chips", async () => {
    await open();
    await expect.poll(count).toBe("3 sessions");
    await page.getByPlaceholder("Search sessions…").fill("HARBOR");
    await expect.poll(count).toBe("1 session");
    app.service.clearLog();
    await page.getByRole("tab", { name: "Projects" }).click();
    await expect.poll(count).toBe("4 sessions");
    expect(await page.getByPlaceholder("Search sessions…").inputValue()).toBe("");
    expect(logged(app, "GET", LIST)[0]!.query).toEqual({ scope: "project" });
    expect(await page.locator(".w3-chiprow .w3-chip").allTextContents()).toEqual(["All projects", "atlas", "harbor", "orchard"]);
    await page.locator(".w3-chiprow .w3-chip", { hasText: "harbor" }).click();
    await expect.poll(count).toBe("2 sessions");
    await page.getByRole("tab", { name: "Organization" }).click();
    await expect.poll(count).toBe("5 sessions");
    expect(await page.locator(".w3-chiprow").count()).toBe(0);
    await page.getByPlaceholder("Search sessions…").fill("nothing like this");
    await page.locator(".w3-empty", { hasText: "No sessions match your search." }).waitFor();
  });

  it("a failed list shows the error, a failed transcript shows no detail", async () => {
    app.service.fault({ path: LIST, method: "GET", status: 500, times: 1 });
    app.service.fault({ path: `${LIST}/ses-101`, method: "GET", status: 500 });
    await open();
    await page.locator(".w3-empty", { hasText: "Couldn't load sessions." }).waitFor();
    await page.getByRole("tab", { name: "Organization" }).click();
    await expect.poll(count).toBe("5 sessions");
    await detail().locator(".w3-note", { hasText: "No transcript detail available." }).waitFor();
  });

  it("drops a list reply for a scope no longer shown and a transcript for a selection no longer current", async () => {
    app.service.fault({ path: LIST, method: "GET", delayMs: 1500, times: 1 });
    await open();
    await page.getByRole("tab", { name: "Organization" }).click();
    await expect.poll(count).toBe("5 sessions");
    await page.waitForTimeout(1800);
    expect(await count()).toBe("5 sessions");

    app.service.fault({ path: `${LIST}/ses-102`, method: "GET", delayMs: 1500, times: 1 });
    await card("Harbor export").click();
    await card("Harbor cut-over").click();
    await detail().locator(".mm3-detail__title", { hasText: "Harbor cut-over rehearsal" }).waitFor();
    await page.waitForTimeout(1800);
    expect(await detail().locator(".mm3-msg", { hasText: "harbor export failures" }).count()).toBe(0);
    expect(await detail().locator(".mm3-msg", { hasText: "harbor cut-over rehearsal" }).count()).toBe(1);
  });
});
