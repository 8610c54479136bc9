/**
 * Page side of the framework's webview windows: open another application window on a page of
 * the application's own origin. Other URLs are refused by the shell.
 */
import { invoke } from "./core";

export interface WebviewWindowOptions {
  /** A path on the application's own origin, such as "/?viewer=notes%2Fa.md". */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
}

export class WebviewWindow {
  readonly label: string;
  /** Settles when the shell has created the window, or rejects with its error text. */
  readonly created: Promise<void>;

  constructor(label: string, options: WebviewWindowOptions = {}) {
    this.label = label;
    this.created = invoke("plugin:webview|create-webview-window", { options: { ...options, label } }).then(() => undefined);
    // Callers may fire and forget; a failed creation is not an unhandled rejection then.
    this.created.catch(() => undefined);
  }
}
