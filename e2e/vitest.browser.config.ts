import { defineConfig } from "vitest/config";

// Browser end-to-end suites: one file at a time (each starts its own service and Chromium),
// with time for builds and browser start-up.
export default defineConfig({
  test: {
    include: ["e2e/browser/**/*.e2e.ts"],
    environment: "node",
    pool: "forks",
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 60_000,
    hookTimeout: 180_000,
    teardownTimeout: 30_000,
    // A poll ends as soon as it holds; the bound only matters on a loaded machine, where the
    // one-second default fails writes and renders that are merely late.
    expect: { poll: { timeout: 10_000 } },
  },
});
