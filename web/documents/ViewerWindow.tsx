/**
 * The whole page of a window opened to show one document: the viewer alone, filling the window,
 * with the document its address names open in it. Nothing else of the shell runs here.
 */
import "../styles/viewer.css";
import { useEffect } from "preact/hooks";
import { isDesktopShell } from "../core/host";
import { DocumentViewer } from "./DocumentViewer";
import { installVaultByteLoader } from "./vaultBytes";
import { isVaultFolder } from "./vaultFolders";
import { pathBaseName } from "./viewerController";
import { openViewerTab, viewerControllerDefaults } from "./viewerTabs";

/**
 * What a desktop document window says for an office document: converting it stages the file and
 * reads the PDF back through framework operations, which the desktop grants to the main window only.
 */
export function conversionRefusedInViewerWindow(_bytes: Uint8Array, path: string): Promise<Uint8Array> {
  return Promise.reject(
    new Error(`${pathBaseName(path)} has to be converted to PDF, which only the main window can do: open it in the main window's viewer.`),
  );
}

viewerControllerDefaults.value = {
  isFolder: isVaultFolder,
  ...(isDesktopShell() ? { convertBytesToPdf: conversionRefusedInViewerWindow } : {}),
};

export function ViewerWindow({ path }: { path: string }) {
  useEffect(() => {
    installVaultByteLoader();
    document.title = pathBaseName(path);
    openViewerTab(path);
  }, [path]);
  return (
    <main class="viewer-window" aria-label={pathBaseName(path)}>
      <DocumentViewer />
    </main>
  );
}
