// Lint rules for the end-to-end suite: plain ES modules run by Node.
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import globals from "globals";

export default defineConfig([
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
  },
  js.configs.recommended,
  {
    languageOptions: { globals: globals.node },
  },
]);
