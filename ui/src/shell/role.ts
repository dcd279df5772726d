// Each window loads the same page; the URL fragment chooses its role.
export type WindowRole = "main" | "dictation" | "pip";

export function roleFromHash(hash: string): WindowRole {
  switch (hash.replace(/^#/, "")) {
    case "dictation":
      return "dictation";
    case "pip":
      return "pip";
    default:
      return "main";
  }
}
