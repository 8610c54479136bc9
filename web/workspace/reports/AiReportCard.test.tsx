// @vitest-environment jsdom
import { afterEach, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { AiReportCard } from "./AiReportCard";
import { createReportCard } from "./reportsStore";

afterEach(() => render(null, document.body));

it("keeps the focus on Generate report while the report is written, then puts it on the report's heading", async () => {
  let finish = () => undefined as void;
  const card = createReportCard({
    async *stream() {
      await new Promise<void>((resolve) => (finish = resolve));
      yield JSON.stringify({ type: "text-delta", delta: "# Daily report\n\nAll well." });
    },
    write: async () => undefined,
    exists: async () => false,
    now: () => new Date("2026-03-04T09:00:00"),
  });
  await act(() => render(<AiReportCard card={card} projects={[]} />, document.body));
  const generate = [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Generate report")!;
  generate.focus();
  await act(() => generate.click());
  expect(card.generating.value).toBe(true);
  // Browsers drop the focus of a button that becomes disabled (jsdom does not): it is only marked so.
  expect(generate.disabled).toBe(false);
  expect(generate.getAttribute("aria-disabled")).toBe("true");
  expect(document.activeElement).toBe(generate);

  await act(async () => {
    finish();
    await new Promise((r) => setTimeout(r, 0));
  });
  expect(card.generating.value).toBe(false);
  expect(document.activeElement?.textContent).toBe("Daily report");
});
