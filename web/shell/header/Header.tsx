/**
 * The shell's header: Situation panel button, mark and title, organisation
 * switcher, project focus, search, New menu and appearance.
 */
import type { ComponentChildren } from "preact";
import { activeOrgId, orgList } from "../../core/orgs";
import { ProductMark, ShellIcon, type ShellIconName } from "../icons";
import { openPalette } from "../palette/commands";
import { openPopover, togglePopover } from "../popover";
import { focusLabel, focusedProjectId } from "../projectFocus";
import { situationOpen } from "../SituationPanel";
import { hairline, plainButton, square, type Style } from "../styles";
import { currentTheme } from "../theme";
import { AppearancePopover, FocusPopover, NewPopover, OrgPopover, ThemeIcons, orgLabelFor } from "./popovers";
import { PopoverWrapper } from "./popoverParts";

function SquareButton(props: { icon: ShellIconName; label: string; active: boolean; onClick: () => void; expanded?: boolean }) {
  return (
    <button
      type="button"
      title={props.label}
      aria-label={props.label}
      aria-expanded={props.expanded}
      onClick={props.onClick}
      style={{
        ...plainButton,
        justifyContent: "center",
        width: "34px",
        height: "34px",
        flex: "none",
        borderRadius: "10px",
        background: props.active ? "var(--acc-soft)" : "var(--chip)",
        color: props.active ? "var(--acc)" : "var(--muted)",
      }}
    >
      <ShellIcon name={props.icon} size={18} />
    </button>
  );
}

/** A header pill; its accessible name holds its visible text after what the pill is for. */
function Pill(props: { onClick: () => void; expanded: boolean; label: string; text: string; children: ComponentChildren }) {
  return (
    <button
      type="button"
      aria-haspopup="true"
      aria-expanded={props.expanded}
      aria-label={`${props.label}: ${props.text}`}
      onClick={props.onClick}
      style={{ ...plainButton, gap: "7px", padding: "7px 10px", borderRadius: "9px", color: "var(--fg)", maxWidth: "100%", minWidth: 0, overflow: "hidden" }}
    >
      {props.children}
      <ShellIcon name="chevron" size={13} color="var(--faint)" />
    </button>
  );
}

const ellipsis: Style = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 };
const pillText: Style = { ...ellipsis, fontSize: "12.5px", fontWeight: 600, maxWidth: "200px" };

export function Header() {
  const open = openPopover.value;
  const orgLabel = orgLabelFor(orgList.value, activeOrgId.value);
  return (
    <header
      style={{
        position: "relative",
        zIndex: 40,
        height: "58px",
        flex: "none",
        display: "flex",
        alignItems: "center",
        gap: "10px",
        padding: "0 16px 0 14px",
        borderBottom: hairline,
        background: "var(--barbg)",
        backdropFilter: "blur(16px)",
        WebkitBackdropFilter: "blur(16px)",
      }}
    >
      <SquareButton icon="panel" label="Situation panel" active={situationOpen.value} onClick={() => (situationOpen.value = true)} />
      <ProductMark size={26} />
      <span style={{ flex: "none", whiteSpace: "nowrap", fontSize: "15px", fontWeight: 700, letterSpacing: "-.01em" }}>qUELVo Zintu</span>

      <PopoverWrapper name="org" shrink>
        <Pill label="Organization" text={orgLabel} expanded={open === "org"} onClick={() => togglePopover("org")}>
          <span style={pillText} data-org-label>{orgLabel}</span>
        </Pill>
        <OrgPopover />
      </PopoverWrapper>

      <span style={{ color: "var(--faint)", fontSize: "13px", flex: "none" }}>/</span>

      <PopoverWrapper name="proj" shrink>
        <Pill label="Project focus" text={focusLabel.value} expanded={open === "proj"} onClick={() => togglePopover("proj")}>
          <span style={square(8, focusedProjectId.value !== "" ? "var(--acc)" : "var(--faint)")} />
          <span style={pillText} data-focus-label>{focusLabel.value}</span>
        </Pill>
        <FocusPopover />
      </PopoverWrapper>

      <div style={{ flex: 1 }} />

      <button
        type="button"
        onClick={(event) => openPalette(event.currentTarget)}
        data-search-button
        style={{
          ...plainButton,
          gap: "9px",
          padding: "8px 11px",
          borderRadius: "11px",
          background: "var(--chip)",
          color: "var(--muted)",
          fontSize: "12.5px",
          // At least 220px wide; only a window too narrow for the whole header squeezes it.
          flex: "0 2 auto",
          minWidth: "40px",
          overflow: "hidden",
        }}
      >
        <ShellIcon name="search" size={16} />
        <span style={{ ...ellipsis, flex: 1 }}>Search or run a command</span>
        <span style={{ flex: "none", fontFamily: "var(--font-mono)", fontSize: "10px", padding: "2px 6px", borderRadius: "5px", background: "var(--chip2)" }}>⌘K</span>
      </button>

      <PopoverWrapper name="new">
        <button
          type="button"
          class="zu-new-btn"
          aria-haspopup="true"
          aria-expanded={open === "new"}
          onClick={() => togglePopover("new")}
          style={{
            ...plainButton,
            gap: "7px",
            padding: "8px 13px",
            borderRadius: "11px",
            background: "var(--acc)",
            color: "var(--acc-text)",
            fontWeight: 600,
            fontSize: "12.5px",
            whiteSpace: "nowrap",
          }}
        >
          <ShellIcon name="plus" size={15} />
          New
          <ShellIcon name="chevron" size={13} />
        </button>
        <NewPopover />
      </PopoverWrapper>

      <PopoverWrapper name="theme">
        <SquareButton
          icon={ThemeIcons[currentTheme.value]}
          label="Appearance"
          active={open === "theme"}
          expanded={open === "theme"}
          onClick={() => togglePopover("theme")}
        />
        <AppearancePopover />
      </PopoverWrapper>
    </header>
  );
}
