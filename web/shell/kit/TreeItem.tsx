/**
 * One folder row of a tree (`role=tree`): a tree item that is itself the control. Enter or
 * Space selects it; ArrowRight opens it, ArrowLeft closes it, ArrowUp/ArrowDown (and
 * Home/End) move the focus through the tree's items. The caret is a pointer target for
 * opening and closing without selecting; keyboard users have the arrows, so it takes no focus.
 */
import type { ComponentChildren } from "preact";
import { moveFocusByArrow } from "../keyboardFocus";
import { Icon } from "../icons";

export interface TreeItemProps {
  label: ComponentChildren;
  depth: number;
  open: boolean;
  selected: boolean;
  onSelect: () => void;
  onToggle: (open: boolean) => void;
  icon?: string;
  /** Extra attributes for the row, such as `data-folder`. */
  data?: Record<string, string>;
}

export function TreeItem({ label, depth, open, selected, onSelect, onToggle, icon = "folder", data }: TreeItemProps) {
  return (
    <div
      class={selected ? "w3-node is-sel" : "w3-node"}
      style={{ paddingLeft: `${8 + 14 * depth}px` }}
      role="treeitem"
      aria-selected={selected}
      aria-expanded={open}
      aria-level={depth + 1}
      tabIndex={0}
      {...data}
      onClick={onSelect}
      onKeyDown={(e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          onSelect();
        } else if (e.key === "ArrowRight" && !open) {
          e.preventDefault();
          onToggle(true);
        } else if (e.key === "ArrowLeft" && open) {
          e.preventDefault();
          onToggle(false);
        } else {
          const tree = e.currentTarget.closest("[role=tree]");
          if (tree) moveFocusByArrow(e, tree, "[role=treeitem]");
        }
      }}
    >
      <span
        class={open ? "w3-node-caret is-open" : "w3-node-caret"}
        aria-hidden="true"
        onClick={(e) => {
          e.stopPropagation();
          onToggle(!open);
        }}
      >
        <Icon name="chevron" size={13} glow={false} />
      </span>
      <span class="w3-node-ico"><Icon name={icon} size={15} glow={false} /></span>
      <span class="w3-node-name">{label}</span>
    </div>
  );
}
