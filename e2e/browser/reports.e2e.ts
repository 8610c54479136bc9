// Reports in Chromium against the local service: the statistics and both charts, the AI
// report streamed from the chat endpoint, saving it without replacing an earlier report of
// the day, printing, and the failure paths (a failed stream, a failed save, a hostile
// answer, leaving while the report is still being written).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { logged, openView, workspaceScreenshot } from "./workspaceHarness";

const app = useAppEnv();
let page: Page;

const CHAT = "/api/mobile/chat";
const FILE = "/api/mobile/vault/file";
const today = () => new Date().toISOString().slice(0, 10);

async function open() {
  ({ page } = await openView(app, "/reports", ".rp3"));
}

const generate = () => page.getByRole("button", { name: "Generate report" }).click();
const report = () => page.locator(".rp3-print .w3-md");

describe("reports", () => {
  it("shows the statistics with both charts and switches the window", async () => {
    await open();
    await page.getByRole("img", { name: "Sessions per period" }).waitFor();
    await expect.poll(() => page.locator(".rp3-stat .w3-numeral").count()).toBe(4);
    expect(await page.locator(".rp3-hero .w3-field__label").textContent()).toBe("Sessions · this week");
    expect(await page.getByRole("img", { name: "Sessions per period" }).locator(".rp3-label").count()).toBe(7);
    await page.locator(".rp3-risks").waitFor();
    expect(await page.locator(".rp3-risklevel").allTextContents()).toEqual(["Critical", "High", "Medium", "Low"]);
    await workspaceScreenshot(page, "reports");
    await page.getByRole("tab", { name: "Year" }).click();
    expect(await page.locator(".rp3-hero .w3-field__label").textContent()).toBe("Sessions · this year");
    expect(await page.getByRole("img", { name: "Session trend line" }).locator(".rp3-label").count()).toBe(12);
  });

  it("streams a report with only the prompt sent, saves it next to an earlier one of the day, and opens it in Files", async () => {
    mkdirSync(join(app.service.vaultDir, "reports"), { recursive: true });
    const earlier = join(app.service.vaultDir, "reports", `daily-standup-${today()}.md`);
    writeFileSync(earlier, "# Earlier standup\n");
    await open();
    app.service.clearLog();
    await generate();
    await page.getByRole("button", { name: "Save to vault" }).waitFor();
    const sent = JSON.parse(logged(app, "POST", CHAT)[0]!.body) as Record<string, string>;
    expect(Object.keys(sent)).toEqual(["prompt"]);
    expect(sent.prompt).toMatch(new RegExp(`^Write a DAILY STANDUP report for the whole vault, dated ${today()}\\.`));
    const text = (await report().textContent()) ?? "";
    expect(text.length).toBeGreaterThan(20);
    await page.getByRole("button", { name: "Save to vault" }).click();
    const saved = `reports/daily-standup-${today()}-2.md`;
    await page.locator(".rp3-saved .w3-chip", { hasText: saved }).waitFor();
    expect(logged(app, "PUT", FILE).map((r) => r.query.path)).toEqual([saved]);
    expect(readFileSync(earlier, "utf8")).toBe("# Earlier standup\n");
    await page.getByRole("button", { name: "open in Files" }).click();
    await expect.poll(() => page.evaluate(() => location.hash)).toBe("#/files");
  });

  it("prints only while the report is out: the body class comes and goes", async () => {
    await open();
    await generate();
    await page.getByRole("button", { name: "Print / Export" }).waitFor();
    await page.evaluate(() => {
      (window as unknown as { printed: string[] }).printed = [];
      window.print = () => (window as unknown as { printed: string[] }).printed.push(document.body.className);
    });
    await page.getByRole("button", { name: "Print / Export" }).click();
    expect(await page.evaluate(() => (window as unknown as { printed: string[] }).printed)).toEqual([expect.stringContaining("w3-printing")]);
    await expect.poll(() => page.evaluate(() => document.body.classList.contains("w3-printing")), { timeout: 3000 }).toBe(false);
  });

  it("shows a failed stream and a failed save under the Generate button", async () => {
    await open();
    app.service.fault({ path: CHAT, method: "POST", status: 500, body: { error: "model_down" }, times: 1 });
    await generate();
    await page.locator(".rp3-error", { hasText: "model_down" }).waitFor();
    await generate();
    await page.getByRole("button", { name: "Save to vault" }).waitFor();
    expect(await page.locator(".rp3-error").count()).toBe(0);
    app.service.fault({ path: FILE, method: "PUT", status: 507, times: 1 });
    await page.getByRole("button", { name: "Save to vault" }).click();
    await page.locator(".rp3-error", { hasText: "507" }).waitFor();
    expect(await page.locator(".rp3-saved").count()).toBe(0);
  });

  it("sanitises the answer and sends its links outside the app", async () => {
    await open();
    await page.route("**/api/mobile/chat", (route) =>
      route.fulfill({
        status: 200,
        headers: { "Content-Type": "text/event-stream", "Access-Control-Allow-Origin": new URL(page.url()).origin, "Access-Control-Allow-Credentials": "true" },
        body: [
          { delta: "# Report\n\n[site](https://example.com/x) <img src=x onerror=\"document.title='pwned'\"> <script>document.title='pwned'</script>" },
          { delta: " [bad](javascript:alert(1))" },
          { done: true },
        ]
          .map((e) => `data: ${JSON.stringify(e)}\n\n`)
          .join(""),
      }),
    );
    await generate();
    await report().locator("h1", { hasText: "Report" }).waitFor();
    const link = report().locator("a", { hasText: "site" });
    expect(await link.getAttribute("target")).toBe("_blank");
    expect(await link.getAttribute("rel")).toContain("noopener");
    expect(await report().locator("script, img[onerror]").count()).toBe(0);
    expect(await report().locator("a", { hasText: "bad" }).getAttribute("href")).toBeNull();
    expect(await page.title()).not.toBe("pwned");
  });

  it("leaving the view aborts a report still being written", async () => {
    await open();
    app.service.fault({ path: CHAT, method: "POST", delayMs: 8000, times: 1 });
    const failedChats: string[] = [];
    page.on("requestfailed", (request) => {
      if (request.url().includes(CHAT)) failedChats.push(request.failure()?.errorText ?? "");
    });
    await generate();
    await page.getByRole("button", { name: "Generating…" }).waitFor();
    await page.evaluate(() => (location.hash = "#/home"));
    await expect.poll(() => failedChats.length).toBe(1);
  });
});
