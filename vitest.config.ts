import { defineConfig } from "vitest/config";
import preact from "@preact/preset-vite";

export default defineConfig({
  plugins: [preact()],
  define: {
    __SERVICE_HOSTS__: JSON.stringify({
      serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
      consoleHost: "console.localhost", scheme: "http", port: 8787,
    }),
  },
  test: {
    include: ["web/**/*.test.ts", "web/**/*.test.tsx", "local-service/**/*.test.ts"],
    environment: "node",
  },
});
