// The Ask view against the local service: streamed answers, tool steps, citations, failures.
import { describe, expect, it, vi } from "vitest";
import type { Page } from "playwright-core";
import { askQuestion, openAsk, screenshot, sseBody, useAskEnv } from "./askHarness";

// A browser round trip per step; the machine may be busy with other suites.
vi.setConfig({ testTimeout: 120_000, hookTimeout: 240_000 });

const app = useAskEnv();
let page: Page;

async function open(init?: (page: Page) => Promise<void>): Promise<void> {
  ({ page } = await openAsk(app, init));
}

const lastAnswer = () => page.locator(".ask-turn--assistant").last();
const waitIdle = () => page.waitForSelector(".ask-send[title=Send]");

/** Opens the view with `markdown` streamed as the answer in 400-character pieces, asks, and waits for it to settle. */
async function askStreamed(markdown: string): Promise<void> {
  const deltas = markdown.match(/[\s\S]{1,400}/g)!.map((delta) => ({ delta }));
  await open(async (p) => {
    await p.route("**/api/desktop/chat", (route) =>
      route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody([...deltas, { done: true }]) }),
    );
  });
  await askQuestion(page, "anything");
  await page.waitForSelector(".ask-turn--assistant .ask-md[data-settled]");
}

describe("asking", () => {
  it("streams an answer with tool steps, highlighted code, grounding and citation chips", async () => {
    await open();
    await askQuestion(page, "Show the pricing code for the Atlas tiers");
    await page.waitForSelector(".ask-foot");
    const answer = lastAnswer();
    expect(await answer.locator(".ask-code code.hljs.language-typescript .hljs-keyword").count()).toBeGreaterThan(0);
    expect((await answer.locator(".ask-grounding").textContent())?.replace(/\s+/g, " ").trim()).toBe("Grounded in 3 vault sources");
    expect(await answer.locator(".ask-cite__chip").count()).toBe(3);
    expect(await answer.locator(".ask-tools-head__label").textContent()).toBe("2 steps · searched 1× · read 1×");
    await answer.locator(".ask-tools-head").click();
    expect(await answer.locator(".ask-tools-list__step").first().textContent()).toContain("· 3 results");
    // The first source opens by itself in the shell's document canvas, the only viewer on screen.
    await page.locator("aside.viewer-canvas .viewer-tab").first().waitFor();
    expect(await page.locator("aside").filter({ has: page.locator(".viewer-tab") }).count()).toBe(1);
    expect(await page.locator("aside.ask-canvas").count()).toBe(0);
    expect(await page.locator(".ask-live").textContent()).toBe("Answer ready.");
    expect(await answer.locator(".ask-followups__btn").first().textContent()).toMatch(/^Go deeper on /);

    // The hover card shows the path and the excerpt.
    await answer.locator(".ask-cite").nth(1).hover();
    const card = answer.locator(".ask-cite__card").nth(1);
    expect(await card.isVisible()).toBe(true);
    expect(await card.locator(".ask-cite__card-open").textContent()).toBe("Open passage →");

    // The request carried the chosen model and no conversation id on the first question.
    const [chat] = app.service.requests("/api/desktop/chat");
    expect(JSON.parse(chat!.body)).toEqual({ prompt: "Show the pricing code for the Atlas tiers", llm_id: "vault-agent-4o" });

    // A new chat puts the document canvas away with the conversation.
    await page.locator("button[title='New chat']").click();
    await page.locator("aside.viewer-canvas").waitFor({ state: "detached" });
  });

  it("continues the conversation with its id", async () => {
    await open();
    await askQuestion(page, "Harbor exports");
    await page.waitForSelector(".ask-foot");
    await askQuestion(page, "And the pricing?");
    await page.waitForFunction(() => document.querySelectorAll(".ask-foot").length === 2);
    const bodies = app.service.requests("/api/desktop/chat").map((r) => JSON.parse(r.body) as { chat_id?: string });
    expect(bodies[0]!.chat_id).toBeUndefined();
    expect(bodies[1]!.chat_id).toMatch(/^chat-/);
  });
});

describe("hostile answers", () => {
  it("runs nothing from injected markup and keeps web links outside the app", async () => {
    const markdown = [
      'Look: <img src="x" onerror="window.__pwned = (window.__pwned||0)+1">',
      "<script>window.__pwned = (window.__pwned||0)+1</script>",
      "[click me](javascript:window.__pwned=1) and <a href=\"javascript:window.__pwned=1\">this</a>",
      '<form action="https://evil.example"><input name="pw"><button>Send</button></form>',
      '<p style="position:fixed;inset:0;background:red">covered</p><style>.ask-root{display:none}</style>',
      "[docs](https://example.com/docs) and <svg><a href=\"javascript:window.__pwned=1\"><text>svg</text></a></svg>",
    ].join("\n\n");
    await open(async (p) => {
      await p.route("**/api/desktop/chat", (route) =>
        route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody([{ delta: markdown }, { done: true }]) }),
      );
    });
    await askQuestion(page, "anything");
    await page.waitForSelector(".ask-foot");
    // Until the Markdown pipeline has loaded the answer shows as plain text.
    const md = lastAnswer().locator('.ask-md[data-settled="true"]');
    await md.waitFor();
    for (const link of await md.locator("a").all()) await link.click({ modifiers: ["Control"], timeout: 2000 }).catch(() => undefined);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(await md.locator("script, form, input, button, style, [style], [onerror]").count()).toBe(0);
    expect(await md.innerHTML()).not.toContain("javascript:");
    const web = md.locator('a[href="https://example.com/docs"]');
    expect([await web.getAttribute("target"), await web.getAttribute("rel")]).toEqual(["_blank", "noopener noreferrer"]);
    expect(await page.locator(".ask-root").isVisible()).toBe(true);
  });

  it("lays a long answer's whole render out with the spacing it has without its pieces' boxes", async () => {
    // Headings, loose and tight lists, quotes, code, tables and rules, in deltas, past the size
    // rendered whole in the page; the whole render goes in piece by piece, middle pieces boxed.
    const section = (i: number) =>
      [
        `## Part ${i}`,
        `The export for month ${i} reads the **replica** in batches; see \`exports/${i}.csv\`.`,
        `- step one of ${i}\n- step two`,
        `1. loose ${i}\n\n2. still loose`,
        `> A quote about month ${i}.`,
        "```ts\nconst rows = await storage.get(`exports/" + i + ".csv`);\n```",
        `| Month | Rows |\n|---|---|\n| ${i} | ${i * 37} |`,
        i % 5 === 0 ? "---" : `A closing paragraph for part ${i}.`,
      ].join("\n\n");
    const markdown = Array.from({ length: 120 }, (_, i) => section(i)).join("\n\n");
    await askStreamed(markdown);
    const md = lastAnswer().locator(".ask-md");
    expect(await md.locator(".ask-md__block--boxed").count()).toBeGreaterThan(1);
    expect(await md.locator("h2").count()).toBe(120);
    const boxes = () =>
      md.evaluate((root) => {
        const top = root.getBoundingClientRect().top;
        return [...root.querySelectorAll(":scope > .ask-md__block > *")].map((el) => Math.round(el.getBoundingClientRect().top - top));
      });
    const boxed = await boxes();
    await md.evaluate((root) => root.querySelectorAll(".ask-md__block--boxed").forEach((el) => el.classList.remove("ask-md__block--boxed")));
    expect(await boxes()).toEqual(boxed);
    // Nor do the pieces' own boxes change it: the blocks sit where they would with no box at all.
    await md.evaluate((root) => root.querySelectorAll<HTMLElement>(".ask-md__block").forEach((el) => (el.style.display = "contents")));
    expect(await boxes()).toEqual(boxed);
  });

  it("puts long code, a long list and a long table in whole, in order, spaced and copied as at once", async () => {
    // Each block is long enough to go into the page a few chunks at a time after the stream.
    const code = Array.from({ length: 450 }, (_, i) => `const row${i} = await storage.get("exports/${i}.csv"); /* batch ${i}${i === 120 ? " " + "wide ".repeat(60) : ""} */`).join("\n");
    const items = Array.from({ length: 700 }, (_, i) => `- item ${i}: read the **batch** and write it out`).join("\n");
    const rows = Array.from({ length: 700 }, (_, i) => `| ${i} | row ${i} | *ok* |`).join("\n");
    const markdown = ["Intro.", "```ts\n" + code + "\n```", "Between code and list.", items, "Between list and table.", "| n | name | note |\n|---|---|---|\n" + rows, "The end."].join("\n\n");
    await askStreamed(markdown);
    const md = lastAnswer().locator(".ask-md");
    expect(await md.locator(".ask-md__spacer").count()).toBe(0);
    // One element each, holding everything in order.
    expect(await md.locator("pre.ask-code").count()).toBe(1);
    expect(await md.locator("pre.ask-code code").textContent()).toBe(code);
    expect(await md.locator("pre.ask-code .ask-code__lines").count()).toBe(5);
    expect(await md.locator("ul").count()).toBe(1);
    expect(await md.locator("ul > li").allTextContents()).toEqual(Array.from({ length: 700 }, (_, i) => `item ${i}: read the batch and write it out`));
    expect(await md.locator("table").count()).toBe(1);
    expect(await md.locator("table tbody tr td:first-child").allTextContents()).toEqual(Array.from({ length: 700 }, (_, i) => String(i)));
    expect(await md.locator("p").allTextContents()).toEqual(["Intro.", "Between code and list.", "Between list and table.", "The end."]);
    // Selecting the code copies its text as from one block of lines.
    const copied = await md.evaluate((root) => {
      const select = (el: Element) => {
        getSelection()!.selectAllChildren(el);
        return getSelection()!.toString();
      };
      const grouped = select(root.querySelector("pre.ask-code")!);
      const plain = document.createElement("pre");
      plain.className = "ask-code";
      plain.textContent = root.querySelector("pre.ask-code code")!.textContent;
      root.append(plain);
      const reference = select(plain);
      plain.remove();
      return { grouped, reference };
    });
    expect(copied.grouped).toBe(copied.reference);
    // The blocks sit where they would with no piece boxes at all.
    const tops = () =>
      md.evaluate((root) => {
        const top = root.getBoundingClientRect().top;
        return [...root.querySelectorAll(":scope > .ask-md__block > *")].map((el) => Math.round(el.getBoundingClientRect().top - top));
      });
    const boxed = await tops();
    await md.evaluate((root) => root.querySelectorAll<HTMLElement>(".ask-md__block").forEach((el) => (el.style.display = "contents")));
    expect(await tops()).toEqual(boxed);
  });

  it("ignores wrongly shaped events piece by piece", async () => {
    const events = [
      "not json",
      "null",
      "[1,2,3]",
      { chat_id: 42 },
      { kind: "tool_call", tool: null, summary: null, detail: null },
      { kind: "tool_result", tool: "tool", count: "lots" },
      { delta: 5 },
      { citations: [null, 7, { excerpt: "no path" }, { path: "notes/Welcome.md", page: "x" }] },
      { citations: "nope", delta: "Still **fine**." },
      { done: true },
    ];
    await open(async (p) => {
      await p.route("**/api/desktop/chat", (route) =>
        route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody(events) }),
      );
    });
    const errors: string[] = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await askQuestion(page, "odd events");
    await page.waitForSelector(".ask-foot");
    const answer = lastAnswer();
    expect(await answer.locator(".ask-md strong").textContent()).toBe("fine");
    expect(await answer.locator(".ask-cite__chip").count()).toBe(1);
    expect(await answer.locator(".ask-tools-head__label").textContent()).toBe("1 step · used vault tools");
    expect(await page.locator(".ask-retry").count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe("failures and stopping", () => {
  it.each([
    ["a 500 reply", { status: 500, body: { error: "boom" } }],
    ["a 429 reply", { status: 429, retryAfter: "30", body: { error: "slow down" } }],
    ["a cut connection", { cutAfterBytes: 900 }],
  ])("%s shows the interruption and Retry reuses the turn", async (_name, fault) => {
    await open();
    app.service.fault({ path: "/api/desktop/chat", times: 1, ...fault });
    await askQuestion(page, "Harbor exports");
    await page.waitForSelector(".ask-retry");
    expect(await page.locator(".ask-retry span").textContent()).toBe("The reply was interrupted.");
    expect(await page.locator(".ask-live").textContent()).toBe("The reply was interrupted. You can retry.");
    await page.locator(".ask-retry__btn").click();
    await page.waitForSelector(".ask-foot");
    expect(await page.locator(".ask-turn--user").count()).toBe(1);
    expect(await page.locator(".ask-turn--assistant").count()).toBe(1);
    expect(await page.locator(".ask-retry").count()).toBe(0);
    expect(await page.locator(".ask-live").textContent()).toBe("Answer ready.");
  });

  it("a stream that ends without its end marker is shown as interrupted, text kept", async () => {
    await open(async (p) => {
      await p.route("**/api/desktop/chat", (route) =>
        route.fulfill({ status: 200, contentType: "text/event-stream", body: sseBody([{ delta: "Half an answer" }]) }),
      );
    });
    await askQuestion(page, "cut short");
    await page.waitForSelector(".ask-retry");
    expect(await lastAnswer().locator(".ask-md").textContent()).toContain("Half an answer");
    expect(await page.locator(".ask-live").textContent()).not.toBe("Answer ready.");
  });

  it("Stop ends a stalled answer, cancels its request, and a new question gets only its own events", async () => {
    await open();
    const aborted: string[] = [];
    page.on("requestfailed", (r) => {
      if (r.url().endsWith("/api/desktop/chat")) aborted.push(r.failure()?.errorText ?? "");
    });
    // The first answer sends its tool steps and some text, then stalls.
    app.service.fault({ path: "/api/desktop/chat", times: 1, chunkSize: 1200, chunkDelayMs: 60_000 });
    await askQuestion(page, "Harbor exports");
    await page.waitForFunction(() => (document.querySelector(".ask-turn--assistant .ask-md")?.textContent ?? "").length > 0);
    await screenshot(page, "ask-mid-answer-stalled");
    await page.locator(".ask-send--stop").click();
    await waitIdle();
    const stopped = await lastAnswer().locator(".ask-md").textContent();
    expect(await page.locator(".ask-turn--assistant.is-streaming").count()).toBe(0);
    await expect.poll(() => aborted.length).toBe(1);

    await askQuestion(page, "Atlas pricing");
    await page.waitForFunction(() => document.querySelectorAll(".ask-foot").length >= 1 && document.querySelectorAll(".ask-turn--assistant").length === 2 && !document.querySelector(".is-streaming"));
    const answers = page.locator(".ask-turn--assistant .ask-md");
    expect(await answers.nth(0).textContent()).toBe(stopped);
    expect(await answers.nth(1).textContent()).toContain("pricing");
    expect(await answers.nth(1).textContent()).not.toContain("Harbor review");
  });
});
