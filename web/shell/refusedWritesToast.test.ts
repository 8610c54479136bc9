import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../core/tokens", () => ({ getAccessToken: async () => null }));

import { reportRefusedWrites } from "../core/outboxReplay";
import { toastRefusedWrites } from "./refusedWritesToast";
import { toastText } from "./toast";

describe("refused queued writes", () => {
  afterEach(() => {
    toastText.value = "";
  });

  it("become a toast naming what was not saved, until the shell stops listening", () => {
    const stop = toastRefusedWrites();
    reportRefusedWrites([{ method: "PUT", endpoint: "/api/mobile/vault/file?path=notes%2Fplan.md", status: 409 }]);
    expect(toastText.value).toBe("Not saved: notes/plan.md (the service refused the change)");
    stop();
    toastText.value = "";
    reportRefusedWrites([{ method: "PUT", endpoint: "/api/mobile/notes", status: 400 }]);
    expect(toastText.value).toBe("");
  });
});
