/**
 * The projects view: focus chips, the focused project's counts and shortcuts.
 */
import { useEffect } from "preact/hooks";
import { navigate } from "../../core/router";
import { focusLabel, focusedProjectId, loadProjects, projectKey, projectList, projectName, setFocusedProject } from "../projectFocus";
import { cardStyle, hairline, plainButton, square, type Style } from "../styles";
import { loadProjectCounts, projectCounts } from "./stores";

const JumpTargets: ReadonlyArray<{ key: string; label: string }> = [
  { key: "plan", label: "Plan" },
  { key: "sessions", label: "Memory" },
  { key: "ask", label: "Ask" },
  { key: "notes", label: "Notes" },
  { key: "files", label: "Files" },
  { key: "reports", label: "Reports" },
];

function FocusChip(props: { label: string; current: boolean; dotColor: string; onChoose: () => void }) {
  const style: Style = {
    ...plainButton,
    gap: "9px",
    padding: "9px 15px",
    borderRadius: "11px",
    fontSize: "13px",
    fontWeight: props.current ? 600 : 500,
    background: props.current ? "var(--acc-soft)" : "var(--chip)",
    color: props.current ? "var(--fg)" : "var(--muted)",
    border: props.current ? "1px solid var(--acc-line)" : "1px solid transparent",
  };
  return (
    <button type="button" style={style} aria-pressed={props.current} onClick={props.onChoose}>
      <span style={square(8, props.current ? props.dotColor : "var(--faint)")} />
      {props.label}
    </button>
  );
}

function Tile(props: { label: string; value: number | undefined }) {
  return (
    <div style={cardStyle} data-project-tile={props.label}>
      <div style={{ fontSize: "30px", fontWeight: 700, letterSpacing: "-.02em", lineHeight: 1.1 }}>
        {props.value === undefined ? "…" : props.value}
      </div>
      <div style={{ fontSize: "11.5px", color: "var(--faint)", marginTop: "2px" }}>{props.label}</div>
    </div>
  );
}

export function ProjectsView() {
  const focus = focusedProjectId.value;

  useEffect(() => {
    void loadProjects();
  }, []);

  useEffect(() => {
    void loadProjectCounts(focus);
  }, [focus]);

  const counts = projectCounts.value;
  const projects = projectList.value;

  return (
    <div style={{ padding: "22px 28px 32px" }} data-view="projects">
      <div style={{ display: "flex", flexWrap: "wrap", gap: "10px", marginBottom: "24px" }}>
        <FocusChip label="All work" current={focus === ""} dotColor="var(--faint)" onChoose={() => setFocusedProject("")} />
        {projects.map((project, i) => {
          const key = projectKey(project);
          return (
            <FocusChip
              key={`${i}:${key}`}
              label={projectName(project)}
              current={focus !== "" && key === focus}
              dotColor="var(--acc)"
              onChoose={() => setFocusedProject(key)}
            />
          );
        })}
      </div>
      <h1 style={{ fontFamily: "var(--font-display)", fontSize: "26px", fontWeight: 500, margin: "0 0 4px" }}>{focusLabel.value}</h1>
      <p style={{ fontSize: "13px", color: "var(--faint)", margin: "0 0 22px" }}>
        Everything is scoped to this project · Master-AI-Context loaded
      </p>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: "14px", marginBottom: "22px" }}>
        <Tile label="Next Steps" value={counts?.nextSteps} />
        <Tile label="Open risks" value={counts?.risks} />
        <Tile label="Sessions" value={counts?.sessions} />
      </div>
      <section style={{ border: hairline, borderRadius: "16px", padding: "18px 20px", background: "var(--chip)" }}>
        <div style={{ fontSize: "12.5px", fontWeight: 600, marginBottom: "12px" }}>Jump in</div>
        <div style={{ display: "flex", flexWrap: "wrap", gap: "8px" }}>
          {JumpTargets.map((target) => (
            <button
              type="button"
              key={target.key}
              onClick={() => navigate("/" + target.key)}
              style={{
                ...plainButton,
                padding: "9px 14px",
                borderRadius: "10px",
                background: "var(--chip2)",
                fontSize: "12.5px",
                fontWeight: 500,
                color: "var(--fg)",
              }}
            >
              {target.label}
            </button>
          ))}
        </div>
      </section>
      {projects.length === 0 && (
        <p style={{ fontSize: "13px", color: "var(--faint)", marginTop: "18px" }}>
          No projects yet — create one from the console Projects screen.
        </p>
      )}
    </div>
  );
}
