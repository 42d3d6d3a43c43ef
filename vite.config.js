// Build settings of the page: one document, one script and one style sheet under
// /assets/, with nothing injected beside them, so the back end can embed exactly
// the files the build emits.
import { defineConfig } from "vite";

export default defineConfig({
  base: "/",
  server: {
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    sourcemap: false,
    modulePreload: false,
  },
  test: {
    // Unit tests of page functions live beside them; browser tests are not Vitest's.
    include: ["src/**/*.test.js"],
  },
});
