import { defineConfig } from "vitest/config";

// The native suites share one session bus and one display (see e2e/native/harness.sh) and the
// program keeps a single running copy per bus, so files and tests run one at a time.
export default defineConfig({
  test: {
    include: ["e2e/native/**/*.e2e.ts"],
    setupFiles: ["e2e/native/setup.ts"],
    environment: "node",
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 90_000,
    hookTimeout: 60_000,
    // A poll ends as soon as it holds; the bound only matters on a loaded machine, where the
    // one-second default fails writes and renders that are merely late.
    expect: { poll: { timeout: 10_000 } },
  },
});
