/**
 * The preview pane of the Files view: the start of a text file, an image, or a note that
 * the kind has no inline preview, with Open, Copy path and Delete. Text files above a size
 * limit are not read. A reply for a path that is no longer shown is dropped (and an image's
 * object URL revoked).
 */
import { useEffect, useState } from "preact/hooks";
import { apiGetBlobUrl, apiGetRaw } from "../../core/api";
import { orgQuery } from "../../core/orgs";
import { Icon } from "../../shell/icons";
import { formatFileSize } from "../../shell/kit/text";
import { vaultFileUrl } from "../vaultBytes";
import { fileBaseName, fileExtension, fileKindIcon, previewKind } from "./fileKinds";

export const PREVIEW_TEXT_CHARS = 20_000;
/** Text files larger than this are not downloaded for the preview. */
export const PREVIEW_MAX_TEXT_BYTES = 2 * 1024 * 1024;

type PreviewState =
  | { kind: "loading" }
  | { kind: "text"; text: string }
  | { kind: "image"; url: string }
  | { kind: "none" }
  | { kind: "too-large"; size: number }
  | { kind: "failed" };

export interface FilePreviewProps {
  path: string;
  /** Bytes, when the listing told. */
  size?: number;
  onOpen: (path: string) => void;
  onDelete: (path: string) => void;
}

export function FilePreview({ path, size, onOpen, onDelete }: FilePreviewProps) {
  const [state, setState] = useState<PreviewState>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    let url: string | null = null;
    const kind = previewKind(path);
    const read = vaultFileUrl(path) + orgQuery();
    if (kind === "md" || kind === "text") {
      if (size !== undefined && size > PREVIEW_MAX_TEXT_BYTES) {
        setState({ kind: "too-large", size });
      } else {
        setState({ kind: "loading" });
        apiGetRaw(read)
          .then((res) => res.text())
          .then(
            (text) => current && setState({ kind: "text", text: text.slice(0, PREVIEW_TEXT_CHARS) }),
            () => current && setState({ kind: "failed" }),
          );
      }
    } else if (kind === "image") {
      setState({ kind: "loading" });
      apiGetBlobUrl(read).then(
        (made) => {
          if (!current) {
            URL.revokeObjectURL(made);
            return;
          }
          url = made;
          setState({ kind: "image", url: made });
        },
        () => current && setState({ kind: "failed" }),
      );
    } else {
      setState({ kind: "none" });
    }
    return () => {
      current = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [path, size]);

  const base = fileBaseName(path);
  let body;
  switch (state.kind) {
    case "failed":
      body = <p class="w3-muted">Couldn't preview this file.</p>;
      break;
    case "loading":
      body = (
        <div aria-busy="true">
          <div class="w3-skel w3-skel-line" />
          <div class="w3-skel w3-skel-line" style={{ width: "70%" }} />
          <div class="w3-skel w3-skel-line" style={{ width: "85%" }} />
        </div>
      );
      break;
    case "image":
      body = <img src={state.url} alt={base} />;
      break;
    case "text":
      body = <pre>{state.text === "" ? "(empty file)" : state.text}</pre>;
      break;
    case "too-large":
      body = (
        <p class="w3-muted">
          This file is too large to preview here ({formatFileSize(state.size)}). Open it in the viewer to read it.
        </p>
      );
      break;
    default:
      body = (
        <p class="w3-muted">
          No inline preview for .{fileExtension(path) || "?"} files. Open in the viewer for the full document.
        </p>
      );
  }

  return (
    <>
      <div class="fl3-preview-head">
        <div class="fl3-preview-name">
          <Icon name={fileKindIcon(path)} size={16} glow={false} />
          <span class="w3-truncate" title={base}>{base}</span>
        </div>
        <div class="fl3-preview-path">{path}</div>
      </div>
      <div class="fl3-preview-body">{body}</div>
      <div class="fl3-preview-actions">
        <button type="button" class="w3-btn w3-btn--sm w3-btn--primary" onClick={() => onOpen(path)}>
          <Icon name="book" size={14} glow={false} /> Open
        </button>
        <button type="button" class="w3-btn w3-btn--sm" onClick={() => void navigator.clipboard?.writeText(path).catch(() => {})}>
          <Icon name="clipboard" size={14} glow={false} /> Copy path
        </button>
        <button type="button" class="w3-btn w3-btn--sm w3-btn--danger" onClick={() => onDelete(path)}>
          <Icon name="trash" size={14} glow={false} /> Delete
        </button>
      </div>
    </>
  );
}
