// @vitest-environment jsdom
import { expect, it } from "vitest";
import { isPressedByKey } from "./keys";

it.each([
  ["<button>Mark done</button>", "Enter", true],
  ["<button>Mark done</button>", " ", true],
  ["<button><span id=t>inner</span></button>", "Enter", true],
  ["<a href='#x'>link</a>", "Enter", true],
  ["<div role=switch tabindex=0>on</div>", " ", true],
  ["<button>Mark done</button>", "j", false],
  ["<div tabindex=0>a list</div>", "Enter", false],
  ["<a>no href</a>", "Enter", false],
])("%s pressed by %j: %s", (html, key, pressed) => {
  document.body.innerHTML = html;
  const target = document.getElementById("t") ?? document.body.firstElementChild;
  expect(isPressedByKey(target, key)).toBe(pressed);
});
