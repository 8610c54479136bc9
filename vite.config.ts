import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

// One settings file per profile feeds both this build and the native build.
const profileName = process.env.PROFILE || "local";
const profile = JSON.parse(readFileSync(resolve(__dirname, "profiles", `${profileName}.json`), "utf8"));

export default defineConfig({
  root: resolve(__dirname, "web"),
  base: "/",
  plugins: [
    preact(),
    {
      name: "service-domain-in-page",
      transformIndexHtml: (html: string) => html.replaceAll("%SERVICE_DOMAIN%", profile.serviceDomain),
    },
  ],
  define: {
    __SERVICE_HOSTS__: JSON.stringify({
      serviceDomain: profile.serviceDomain,
      appHost: profile.appHost,
      mobileApiHost: profile.mobileApiHost,
      consoleHost: profile.consoleHost,
      scheme: profile.scheme,
      port: profile.port,
    }),
  },
  build: {
    outDir: resolve(__dirname, "dist"),
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4000,
  },
});
