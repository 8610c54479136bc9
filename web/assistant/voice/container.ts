/**
 * Recognition through the mobile app container's speech plugin, for pages that run inside
 * that container. The container is outside this program: its bridge is the page global
 * `Capacitor`, which the desktop window and a plain browser do not have, so there every call
 * resolves to an empty result and callers treat it as nothing recognised.
 */
import { recognitionLanguage } from "./recognition";

export type ContainerResult = { text: string } | { denied: true } | { unavailable: true } | Record<string, never>;

interface PermissionState {
  speechRecognition?: string;
}

/** The operations of the container's speech plugin that are used here. */
export interface ContainerSpeechPlugin {
  available(): Promise<{ available?: boolean }>;
  checkPermissions(): Promise<PermissionState>;
  requestPermissions(): Promise<PermissionState>;
  start(options: { language: string; maxResults: number; partialResults: boolean; popup: boolean }): Promise<{ matches?: unknown }>;
}

interface ContainerGlobal {
  isNativePlatform?: () => boolean;
  registerPlugin?: (name: string) => unknown;
  Plugins?: Record<string, unknown>;
}

function containerGlobal(): ContainerGlobal | null {
  const value = (globalThis as { Capacitor?: unknown }).Capacitor;
  return typeof value === "object" && value !== null ? (value as ContainerGlobal) : null;
}

/** True when the mobile container says the page runs on its native platform. */
export function isMobileContainer(): boolean {
  try {
    return containerGlobal()?.isNativePlatform?.() === true;
  } catch {
    return false;
  }
}

/**
 * Loads the container's speech plugin: null when the container has none. Rejects where the
 * container itself cannot be reached (the desktop window, a plain browser).
 */
export async function loadContainerSpeechPlugin(): Promise<ContainerSpeechPlugin | null> {
  const container = containerGlobal();
  if (!container) throw new Error("the mobile container is not present");
  const plugin = container.registerPlugin?.("SpeechRecognition") ?? container.Plugins?.SpeechRecognition;
  return typeof plugin === "object" && plugin !== null ? (plugin as ContainerSpeechPlugin) : null;
}

function granted(state: PermissionState | undefined): boolean {
  return state?.speechRecognition === "granted" || state?.speechRecognition === "limited";
}

/** One utterance from the container's recogniser; never rejects. */
export async function recognizeInContainer(load: () => Promise<ContainerSpeechPlugin | null> = loadContainerSpeechPlugin): Promise<ContainerResult> {
  try {
    const plugin = await load();
    if (!plugin) return { unavailable: true };
    const available = await plugin.available().then(
      (r) => r?.available === true,
      () => false,
    );
    if (!available) return { unavailable: true };
    let allowed = granted(await plugin.checkPermissions().catch(() => undefined));
    if (!allowed) allowed = granted(await plugin.requestPermissions().catch(() => undefined));
    if (!allowed) return { denied: true };
    const result = await plugin.start({ language: recognitionLanguage(), maxResults: 1, partialResults: false, popup: false });
    const matches = Array.isArray(result?.matches) ? result.matches : [];
    const first = matches[0];
    return { text: typeof first === "string" ? first : "" };
  } catch {
    return {};
  }
}
