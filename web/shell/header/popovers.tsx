/**
 * The four header popovers: organisation, project focus, New menu and appearance.
 * Names from the service are plain text here.
 */
import { navigate } from "../../core/router";
import { activeOrgId, orgList, switchOrg } from "../../core/orgs";
import { ShellIcon, type ShellIconName } from "../icons";
import { closePopover } from "../popover";
import { focusLabel, focusedProjectId, projectCountText, projectKey, projectList, projectName, setFocusedProject } from "../projectFocus";
import { choiceCellStyle, hairline, square } from "../styles";
import { textOf } from "../../core/fields";
import type { Organization } from "../../core/records";
import { AccentHues, ThemeNames, currentAccent, currentTheme, setAccent, setTheme, type AccentName, type ThemeName } from "../theme";
import { showToast } from "../toast";
import { Caption, PopoverPanel, PopoverRow } from "./popoverParts";

export const ThemeIcons: Readonly<Record<ThemeName, ShellIconName>> = {
  dark: "moon",
  light: "sun",
  pastel: "droplet",
  natural: "leaf",
};

export const NewMenuItems: ReadonlyArray<{ label: string; icon: ShellIconName; route: string }> = [
  { label: "Note", icon: "notes", route: "/notes" },
  { label: "Task", icon: "plan", route: "/plan" },
  { label: "List", icon: "lists", route: "/lists" },
  { label: "Meeting", icon: "meetings", route: "/meetings" },
  { label: "File", icon: "files", route: "/files" },
  { label: "Project", icon: "projects", route: "/projects" },
];

export function newMenuToast(label: string): string {
  return `New ${label.toLowerCase()} · opening ${label}`;
}

/** An organisation's shown name: its name, else its id, as text. */
export function orgName(org: Organization): string {
  return textOf(org.name) || textOf(org.id);
}

/** The active organisation's name (else id), or "Workspace" when it is not in the list. */
export function orgLabelFor(orgs: readonly Organization[], activeId: string): string {
  const org = orgs.find((o) => o.id === activeId);
  return (org && orgName(org)) || "Workspace";
}

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

export function OrgPopover() {
  const orgs = orgList.value;
  const active = activeOrgId.value;
  return (
    <PopoverPanel name="org" align="left" width={232} label="Organization">
      <Caption>Organization</Caption>
      {orgs.length === 0 ? (
        <div style={{ fontSize: "12px", color: "var(--faint)", padding: "10px 12px" }}>Only one workspace</div>
      ) : (
        orgs.map((org, i) => {
          const isActive = org.id === active;
          return (
            <PopoverRow
              key={`${i}:${org.id}`}
              current={isActive}
              onChoose={() => {
                closePopover();
                switchOrg(org.id);
              }}
            >
              <span style={square(18, isActive ? "var(--acc)" : "var(--chip2)", 5)} />
              <span style={{ flex: 1, fontSize: "13px", fontWeight: 500, minWidth: 0 }}>{orgName(org)}</span>
              {isActive && <ShellIcon name="check" size={14} color="var(--acc)" />}
            </PopoverRow>
          );
        })
      )}
    </PopoverPanel>
  );
}

export function FocusPopover() {
  const focus = focusedProjectId.value;
  const choose = (key: string) => {
    setFocusedProject(key);
    closePopover();
  };
  return (
    <PopoverPanel name="proj" align="left" width={232} label="Focus the workspace">
      <Caption>Focus the workspace</Caption>
      <PopoverRow current={focus === ""} onChoose={() => choose("")}>
        <span style={square(8, "var(--faint)")} />
        <span style={{ flex: 1, fontSize: "13px", fontWeight: 500 }}>All work</span>
      </PopoverRow>
      {projectList.value.map((project, i) => {
        const key = projectKey(project);
        const count = projectCountText(project);
        return (
          <PopoverRow key={`${i}:${key}`} current={focus !== "" && key === focus} onChoose={() => choose(key)}>
            <span style={square(8, "var(--acc)")} />
            <span style={{ flex: 1, fontSize: "13px", fontWeight: 500, minWidth: 0 }}>{projectName(project)}</span>
            {count !== "" && <span style={{ fontFamily: "var(--font-mono)", fontSize: "10px", color: "var(--faint)" }}>{count}</span>}
          </PopoverRow>
        );
      })}
    </PopoverPanel>
  );
}

export function NewPopover() {
  return (
    <PopoverPanel name="new" align="right" width={244} label="New">
      <Caption>Create in {focusLabel.value}</Caption>
      {NewMenuItems.map((item) => (
        <PopoverRow
          key={item.label}
          onChoose={() => {
            closePopover();
            navigate(item.route);
            showToast(newMenuToast(item.label));
          }}
        >
          <span style={{ width: "18px", display: "flex", justifyContent: "center", flex: "none" }}>
            <ShellIcon name={item.icon} size={17} color="var(--acc)" />
          </span>
          <span style={{ fontSize: "13px", fontWeight: 500 }}>{item.label}</span>
        </PopoverRow>
      ))}
    </PopoverPanel>
  );
}

function ThemeCell(props: { theme: ThemeName; current: boolean }) {
  const { theme, current } = props;
  return (
    <button
      type="button"
      aria-pressed={current}
      onClick={() => setTheme(theme)}
      style={choiceCellStyle(current)}
    >
      <ShellIcon name={ThemeIcons[theme]} size={15} color={current ? "var(--acc)" : "currentColor"} />
      {capitalised(theme)}
    </button>
  );
}

function Swatch(props: { accent: AccentName; current: boolean }) {
  const color = `oklch(0.74 0.15 ${AccentHues[props.accent]})`;
  return (
    <button
      type="button"
      title={props.accent}
      aria-label={props.accent}
      aria-pressed={props.current}
      onClick={() => setAccent(props.accent)}
      style={{
        width: "30px",
        height: "30px",
        padding: 0,
        borderRadius: "9px",
        cursor: "pointer",
        background: color,
        border: props.current ? "2px solid var(--fg)" : "2px solid transparent",
        // The current swatch's ring is a variable, so the stylesheet's focus ring can add to it.
        ["--zu-swatch-ring" as string]: props.current ? `0 0 0 2px var(--center-bg), 0 0 12px ${color}` : "0 0 0 0 transparent",
      }}
      class="zu-swatch"
    />
  );
}

export function AppearancePopover() {
  const theme = currentTheme.value;
  const accent = currentAccent.value;
  return (
    <PopoverPanel name="theme" align="right" width={244} label="Appearance" role="dialog">
      <Caption>Theme</Caption>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: "6px", padding: "0 8px 10px" }}>
        {ThemeNames.map((name) => (
          <ThemeCell key={name} theme={name} current={name === theme} />
        ))}
      </div>
      <Caption style={{ padding: "8px 12px", borderTop: hairline }}>Highlight color</Caption>
      <div style={{ display: "flex", gap: "9px", padding: "2px 12px 12px" }}>
        {(Object.keys(AccentHues) as AccentName[]).map((name) => (
          <Swatch key={name} accent={name} current={name === accent} />
        ))}
      </div>
    </PopoverPanel>
  );
}
