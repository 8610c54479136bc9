/**
 * The shell's own palette commands: one per navigation entry, three actions,
 * the themes and the accents. Registering again replaces them in place.
 */
import { navigate } from "../../core/router";
import { NavigationTable } from "../navigation";
import { AccentNames, ThemeNames, setAccent, setTheme } from "../theme";
import { showToast } from "../toast";
import { registerCommands, type PaletteCommand } from "./commands";

export function shellCommands(): PaletteCommand[] {
  return [
    ...NavigationTable.map((entry): PaletteCommand => ({
      id: "nav:" + entry.key,
      title: entry.label,
      kind: "nav",
      group: "Navigate",
      run: () => navigate(entry.route),
    })),
    { id: "act:ask", title: "Ask qUELVo", kind: "action", group: "AI", run: () => navigate("/ask") },
    { id: "act:meeting", title: "Start a meeting", kind: "action", group: "Create", run: () => navigate("/meetings") },
    {
      id: "act:note",
      title: "New note",
      kind: "action",
      group: "Create",
      run: () => {
        navigate("/notes");
        showToast("New note · opening Notes");
      },
    },
    ...ThemeNames.map((name): PaletteCommand => ({
      id: "theme:" + name,
      title: "Theme · " + name,
      kind: "action",
      group: "Theme",
      run: () => setTheme(name),
    })),
    ...AccentNames.map((name): PaletteCommand => ({
      id: "accent:" + name,
      title: "Accent · " + name,
      kind: "action",
      group: "Theme",
      run: () => setAccent(name),
    })),
  ];
}

export function registerShellCommands(): void {
  registerCommands(shellCommands());
}
