import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The web view is a current WebKitGTK; no legacy targets.
    target: "es2022",
    sourcemap: false,
  },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["src/**/*.test.{ts,tsx}"],
    // Local times and locale-dependent text in tests mean the same on every machine.
    env: { TZ: "UTC", LANG: "C.UTF-8" },
    // A limit only: tests wait for states, and on a busy machine a test's steps may together take many seconds.
    testTimeout: 30_000,
    setupFiles: ["src/testing/setup.ts"],
  },
});
