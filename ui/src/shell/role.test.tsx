import { render, screen } from "@testing-library/react";
import { App } from "./App";
import { roleFromHash } from "./role";

describe("window role", () => {
  it.each([
    ["", "main"],
    ["#pip", "pip"],
    ["#dictation", "dictation"],
    ["#unknown", "main"],
  ])("fragment %j selects %s", (hash, role) => {
    expect(roleFromHash(hash)).toBe(role);
  });

  it("renders the shell for its role", () => {
    render(<App role="pip" />);
    expect(screen.getByRole("main").className).toContain("app--pip");
  });
});
