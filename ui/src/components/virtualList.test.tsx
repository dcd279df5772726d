import { fireEvent, render, screen } from "@testing-library/react";
import { VirtualList } from "./VirtualList";

const items = Array.from({ length: 10_000 }, (_, i) => `item ${i}`);

describe("virtual list", () => {
  it("draws the items in view after a scroll without measuring every item again", () => {
    let measured = 0;
    const heightOf = () => {
      measured++;
      return 50;
    };
    const keyOf = (item: string) => item;
    render(<VirtualList items={items} heightOf={heightOf} keyOf={keyOf} render={(item) => item} label="Items" />);
    expect(measured).toBe(items.length);
    const list = screen.getByRole("list", { name: "Items" });
    list.scrollTop = 250_000;
    fireEvent.scroll(list);
    const drawn = screen.getAllByRole("listitem").map((e) => e.textContent);
    expect(drawn).toContain("item 5000");
    expect(drawn).not.toContain("item 0");
    expect(measured).toBe(items.length);
  });
});
