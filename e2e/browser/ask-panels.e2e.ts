// The Ask view's side panels against the local service: approvals, history, panes, selection.
import { describe, expect, it, vi } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { askQuestion, openAsk, screenshot, useAskEnv } from "./askHarness";

// A browser round trip per step; the machine may be busy with other suites.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 240_000 });

const app = useAskEnv();
let context: BrowserContext | undefined;
let page: Page;

async function open(init?: (page: Page) => Promise<void>): Promise<void> {
  ({ context, page } = await openAsk(app, init));
}

async function reload(): Promise<void> {
  await page.reload();
  await page.waitForSelector(".ask-model__btn:not([disabled])");
}

const cards = () => page.locator(".ask-approval");

describe("approvals", () => {
  it("cards for writes and deletes, Deny and Approve once remove them, Always allow silences the tool", async () => {
    await open();
    await askQuestion(page, "Write a summary of the Atlas pricing and delete the old draft");
    await page.waitForSelector(".ask-foot");
    // Approvals never hold the answer back.
    expect(await page.locator(".ask-turn--assistant .ask-md").textContent()).toContain("pricing");
    expect(await cards().count()).toBe(2);
    const write = page.locator('.ask-approval[data-tool="write_vault_file"]');
    const del = page.locator('.ask-approval[data-tool="delete_vault_file"]');
    expect(await write.locator(".ask-risk.ask-risk-write").textContent()).toBe("Writes data");
    expect(await write.locator(".ask-approval__line").textContent()).toBe("Agent wants to write to your vault");
    expect(await write.locator(".ask-approval__note").textContent()).toBe("Reversible — you can undo this.");
    expect(await del.locator(".ask-risk.ask-risk-destructive").textContent()).toBe("Destructive");
    expect(await del.locator(".ask-approval__note").count()).toBe(0);
    await screenshot(page, "ask-approvals");

    await del.getByText("Deny").click();
    expect(await cards().count()).toBe(1);
    await write.getByLabel("Always allow").check();
    expect(await write.count()).toBe(1);
    await reload();
    // Pending entries and the allow list survive a reload.
    await page.locator("button[title='Show context']").click();
    expect(await cards().count()).toBe(1);
    expect(await page.getByLabel("Always allow").isChecked()).toBe(true);
    await page.getByText("Approve once").click();
    expect(await cards().count()).toBe(0);

    await askQuestion(page, "Write down what we know about Harbor");
    await page.waitForSelector(".ask-foot");
    expect(await cards().count()).toBe(0);
    expect(await page.locator(".ask-tools-head__label").last().textContent()).toBe("3 steps · searched 1× · read 1×");
  });
});

describe("history", () => {
  it("renames and removals stay in this browser and survive a reload", async () => {
    await open();
    await page.locator("button[title='History']").click();
    await page.waitForSelector(".ask-history__row");
    const titles = () => page.locator(".ask-history__title").allTextContents();
    expect(await titles()).toEqual(expect.arrayContaining(["Atlas pricing tiers", "Harbor export failures"]));
    await screenshot(page, "ask-history");

    page.once("dialog", (d) => {
      expect([d.type(), d.message(), d.defaultValue()]).toEqual(["prompt", "Rename conversation", "Atlas pricing tiers"]);
      void d.accept("  Pricing chat  ");
    });
    await page.locator(".ask-history__row", { hasText: "Atlas pricing tiers" }).locator("button[title='Rename']").click();
    await page.locator(".ask-history__row", { hasText: "Harbor export failures" }).locator("button[title='Delete']").click();
    // The app's own confirmation, not a script dialog of the browser.
    await expect(page.locator(".zu-confirm__text").textContent()).resolves.toBe("Remove this conversation from your history?");
    await page.locator(".zu-confirm__ok").click();
    expect(await titles()).toContain("Pricing chat");
    expect(await titles()).not.toContain("Harbor export failures");

    await reload();
    await page.locator("button[title='History']").click();
    await page.waitForSelector(".ask-history__row");
    expect(await titles()).toContain("Pricing chat");
    expect(await titles()).not.toContain("Harbor export failures");
    await page.fill(".ask-history__search", "PRICING CH");
    expect(await titles()).toEqual(["Pricing chat"]);
    // Nothing of this went to the server.
    expect(app.service.requests("/api/mobile/chat").filter((r) => r.method !== "GET")).toEqual([]);

    await page.locator(".ask-history__open", { hasText: "Pricing chat" }).click();
    await page.waitForSelector(".ask-turn--assistant");
    expect(await page.locator(".ask-history").count()).toBe(0);
    expect(await page.locator(".ask-turn").count()).toBe(2);
    expect(await page.locator(".ask-unverified").textContent()).toBe("Unverified — no vault sources cited");
    expect(await page.locator(".ask-foot__model").textContent()).toBe("gpt-4o");
    const detail = app.service.requests("/api/mobile/chat/chat-seed-pricing");
    expect(detail).toHaveLength(1);
    expect(detail[0]!.query.date).toMatch(/^\d{4}-\d\d-\d\dT/);

    // The next question continues that conversation.
    await askQuestion(page, "Which tier is free?");
    await page.waitForFunction(() => document.querySelectorAll(".ask-foot").length === 2);
    const [chat] = app.service.requests("/api/desktop/chat");
    expect(JSON.parse(chat!.body).chat_id).toBe("chat-seed-pricing");
  });
});

describe("panes and selection", () => {
  it("a stored pane width out of bounds is clamped, and dragging stores the new width", async () => {
    await open(async (p) => {
      await p.addInitScript(() => {
        if (!sessionStorage.getItem("seeded")) {
          localStorage.setItem("quelvo.desk.ask.leftW", "1000");
          sessionStorage.setItem("seeded", "1");
        }
      });
    });
    await page.locator("button[title='Show context']").click();
    const pane = page.locator(".ask-left");
    expect((await pane.boundingBox())!.width).toBe(420);
    const handle = (await page.locator(".ask-resizer").boundingBox())!;
    await page.mouse.move(handle.x + 2, handle.y + 100);
    await page.mouse.down();
    await page.mouse.move(handle.x - 118, handle.y + 100, { steps: 4 });
    await page.mouse.up();
    expect((await pane.boundingBox())!.width).toBe(300);
    expect(await page.evaluate(() => localStorage.getItem("quelvo.desk.ask.leftW"))).toBe("300");
  });

  it("selecting answer text offers it as a quotation for the follow-up", async () => {
    await open();
    await askQuestion(page, "Harbor exports");
    await page.waitForSelector(".ask-foot");
    const strong = page.locator(".ask-turn--assistant .ask-md p strong").first();
    const box = (await strong.boundingBox())!;
    await page.mouse.move(box.x + 1, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await page.waitForSelector(".ask-selbar");
    const selected = (await page.evaluate(() => window.getSelection()?.toString() ?? "")).trim();
    expect(selected.length).toBeGreaterThanOrEqual(3);
    await page.getByText("Add to follow-up").click();
    expect(await page.inputValue(".ask-composer__input")).toBe(`> ${selected}\n\n`);
    expect(await page.locator(".ask-selbar").count()).toBe(0);
  });
});

describe("screenshots", () => {
  it("mid-answer in the dark and light themes", async () => {
    for (const theme of ["dark", "light"]) {
      await open(async (p) => {
        await p.addInitScript((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
      });
      app.service.fault({ path: "/api/desktop/chat", times: 1, chunkSize: 1500, chunkDelayMs: 60_000 });
      await page.locator("button[title='Show context']").click();
      await askQuestion(page, "Show the pricing code and the Atlas tiers");
      await page.waitForFunction(() => (document.querySelector(".ask-turn--assistant .ask-md")?.textContent ?? "").length > 40);
      await screenshot(page, `ask-mid-answer-${theme}`);
      await page.locator(".ask-send--stop").click();
      await context!.close();
      context = undefined;
      app.service.reset();
      await open(async (p) => {
        await p.addInitScript((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
      });
      await askQuestion(page, "Show the pricing code and the Atlas tiers");
      await page.waitForSelector(".ask-foot");
      await page.locator(".ask-tools-head").click();
      await page.locator(".ask-cite").first().hover();
      await screenshot(page, `ask-answer-${theme}`);
      await context!.close();
      context = undefined;
    }
  });
});
