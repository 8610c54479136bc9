/**
 * Host detection and service hosts.
 *
 * - `ServiceHosts` / `serviceHosts`: the build profile's hosts (the only place host names come from).
 * - `originOf(host)`: the origin of one of those hosts under the profile's scheme and port.
 * - `isDesktopShell` / `isMobileContainer`: which of the three hosts the page runs in.
 */

export interface ServiceHosts {
  serviceDomain: string;
  appHost: string;
  mobileApiHost: string;
  consoleHost: string;
  scheme: "http" | "https";
  port: number;
}

export const serviceHosts: ServiceHosts = __SERVICE_HOSTS__;

const DEFAULT_PORTS: Record<ServiceHosts["scheme"], number> = { http: 80, https: 443 };

/** `${scheme}://${host}`, with `:${port}` unless the port is the scheme's default. */
export function originOf(host: string, hosts: Pick<ServiceHosts, "scheme" | "port"> = serviceHosts): string {
  const portSuffix = hosts.port && hosts.port !== DEFAULT_PORTS[hosts.scheme] ? `:${hosts.port}` : "";
  return `${hosts.scheme}://${host}${portSuffix}`;
}

/** The page's window, or undefined outside a page (tests, workers). */
export function pageWindow(): (Window & typeof globalThis) | undefined {
  return typeof window !== "undefined" ? window : undefined;
}

/** True inside the native shell: its IPC bridge object is a property of the window. Cheap; evaluated per call. */
export function isDesktopShell(): boolean {
  const win = pageWindow();
  return win !== undefined && "__QUELVO_IPC__" in win;
}

interface CapacitorGlobal {
  isNativePlatform?: () => boolean;
  Plugins?: Record<string, unknown>;
}

/** The mobile container framework's global object, when present. */
export function capacitorGlobal(): CapacitorGlobal | undefined {
  const win = pageWindow() as (Window & { Capacitor?: CapacitorGlobal }) | undefined;
  return win?.Capacitor;
}

/** True inside the mobile app container; a throwing platform test counts as false. */
export function isMobileContainer(): boolean {
  try {
    const cap = capacitorGlobal();
    return cap !== undefined && typeof cap.isNativePlatform === "function" && cap.isNativePlatform() === true;
  } catch {
    return false;
  }
}

export type HostKind = "desktop" | "container" | "browser";

/** The host kinds are tested in this order; the first that holds wins. */
export function hostKind(): HostKind {
  if (isDesktopShell()) return "desktop";
  if (isMobileContainer()) return "container";
  return "browser";
}

/** The page's hostname, or null when there is no page location. */
export function pageHostname(): string | null {
  const win = pageWindow();
  return win?.location ? win.location.hostname : null;
}
