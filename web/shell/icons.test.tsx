// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { render } from "preact";
import { Icon, IconNames, ProductMark, ShellIcon, ShellIconNames, iconDrawing, productMarkRadius } from "./icons";

function mount(node: preact.ComponentChild): HTMLElement {
  const host = document.createElement("div");
  render(node, host);
  return host;
}

describe("icon sets", () => {
  it("have 48 view icons and 29 shell icons, each with a drawing", () => {
    expect(IconNames).toHaveLength(48);
    expect(ShellIconNames).toHaveLength(29);
    for (const name of IconNames) expect(iconDrawing(name).length, name).toBeGreaterThan(0);
  });

  it("Icon falls back to the grid for an unknown name and is hidden from assistive technology", () => {
    const unknown = mount(<Icon name="no-such-icon" />).innerHTML;
    const grid = mount(<Icon name="grid" />).innerHTML;
    expect(unknown).toBe(grid);
    const svg = mount(<Icon name="home" />).querySelector("svg")!;
    expect(svg.getAttribute("aria-hidden")).toBe("true");
    expect(svg.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(svg.getAttribute("width")).toBe("22");
    expect(svg.getAttribute("stroke-width")).toBe("1.75");
    expect(svg.getAttribute("stroke")).toBe("currentColor");
    expect(svg.getAttribute("fill")).toBe("none");
  });

  it("Icon carries the glow class only with glow on, next to extra classes", () => {
    expect(mount(<Icon name="x" class="danger" />).querySelector("svg")!.getAttribute("class")).toBe("ico danger");
    expect(mount(<Icon name="x" glow={false} />).querySelector("svg")!.hasAttribute("class")).toBe(false);
  });

  it("ShellIcon draws nothing for an unknown name but keeps its box", () => {
    const svg = mount(<ShellIcon name="nope" size={20} color="red" />).querySelector("svg")!;
    expect(svg.childElementCount).toBe(0);
    expect(svg.getAttribute("width")).toBe("20");
    expect(svg.getAttribute("stroke")).toBe("red");
    expect(svg.style.flexShrink).toBe("0");
    expect(mount(<ShellIcon name="moon" />).querySelector("svg")!.getAttribute("stroke-width")).toBe("1.6");
  });
});

describe("ProductMark", () => {
  it.each([
    [26, 6],
    [40, 9],
    [18, 4],
  ])("at size %i has a corner radius of %ipx", (size, radius) => {
    expect(productMarkRadius(size)).toBe(radius);
    const svg = mount(<ProductMark size={size} />).querySelector("svg")!;
    expect(svg.style.borderRadius).toBe(`${radius}px`);
  });

  it("is an image named for the product", () => {
    const svg = mount(<ProductMark />).querySelector("svg")!;
    expect(svg.getAttribute("role")).toBe("img");
    expect(svg.getAttribute("aria-label")).toBe("qUELVo Zintu");
    expect(svg.querySelector("text")!.textContent).toBe("qU");
  });
});
