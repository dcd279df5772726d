// Lint rules for the front end: the recommended sets with type information, and the rules of hooks.
import path from "node:path";
import js from "@eslint/js";
import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// Features stand side by side: one reaches another only through the shell, which puts them together, or through a
// shared module below them (components/, backend/, stores/ ...). Outside features/ only the shell imports them.
const FEATURES = path.join(import.meta.dirname, "src", "features") + path.sep;
const SHELL = path.join(import.meta.dirname, "src", "shell") + path.sep;
const featureOf = (file) => (file.startsWith(FEATURES) ? file.slice(FEATURES.length).split(path.sep)[0] : null);
const boundaries = {
  rules: {
    "feature-imports": {
      meta: {
        type: "problem",
        messages: {
          crossFeature:
            "features/{{from}} imports features/{{to}}: a feature reaches another only through the shell or a shared module (components/, backend/, stores/ ...).",
          intoFeature: "only the shell imports features: move what is shared out of features/{{to}}.",
        },
      },
      create(context) {
        const from = featureOf(context.filename);
        const inShell = context.filename.startsWith(SHELL);
        const check = (source) => {
          if (!source || typeof source.value !== "string" || !source.value.startsWith(".")) return;
          const to = featureOf(path.resolve(path.dirname(context.filename), source.value));
          if (to === null || to === from) return;
          if (from !== null) context.report({ node: source, messageId: "crossFeature", data: { from, to } });
          else if (!inShell) context.report({ node: source, messageId: "intoFeature", data: { to } });
        };
        return {
          ImportDeclaration: (node) => check(node.source),
          ExportNamedDeclaration: (node) => check(node.source),
          ExportAllDeclaration: (node) => check(node.source),
          ImportExpression: (node) => check(node.source),
        };
      },
    },
  },
};

export default defineConfig(
  { ignores: ["dist/"] },
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  reactHooks.configs.flat.recommended,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
    rules: {
      // A leading underscore marks a parameter kept for its position, as the compiler's own check allows.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    // Core commands are named only in the backend module: everything else reaches the bridge through it.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/ipc/**", "src/backend/**"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["**/ipc/bridge"], message: "Call the core through the backend module." }] },
      ],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    // A test may put a second feature's screen beside its own, as the shell shows them.
    ignores: ["src/**/*.test.{ts,tsx}"],
    plugins: { boundaries },
    rules: { "boundaries/feature-imports": "error" },
  },
  {
    // This file is outside the TypeScript project.
    files: ["**/*.mjs"],
    extends: [tseslint.configs.disableTypeChecked],
  },
);
