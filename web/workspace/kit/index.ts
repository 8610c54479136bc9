/**
 * The workspace view kit in one import: the pane pieces (splitter, persisted widths, context
 * menu, keyboard guard, search box, view toast, text helpers, folder listing) live below the
 * views so the Files view shares them too; autosave, the save indicator and the severity helpers are the workspace's
 * own. Styles: web/styles/workspace.css ("w3-").
 */
import "../../styles/workspace.css";

export { ContextMenu, contextMenuPosition, type ContextMenuItem, type ContextMenuProps } from "../../shell/kit/ContextMenu";
export { PaneSplitter } from "../../shell/kit/PaneSplitter";
export { usePaneWidth, clampPaneWidth, storedPaneWidth } from "../../shell/kit/paneWidth";
export { isTypingTarget } from "../../shell/kit/keys";
export { SearchBox, type SearchBoxProps } from "../../shell/kit/SearchBox";
export { createViewToast, useViewToast, ViewToastLine, VIEW_TOAST_MS, type ViewToast } from "../../shell/kit/viewToast";
export { trimSlashes, humanizeKey, capitalize, formatFileSize } from "../../shell/kit/text";
export { listVaultFolder, fetchVaultFolder, vaultTreePath, type VaultNode } from "../../documents/vaultTree";
export { useFolderListing } from "../../documents/useFolderListing";
export { createAutosave, type Autosave, type AutosaveDeps, type SaveState } from "./autosave";
export { saveStatusText, SaveIndicator } from "./saveStatus";
export { normalizeSeverity, severityRank, severityGlyph, severityColor, type Severity } from "./severity";
export { ProgressMeter, progressPercent, SkeletonRows, EmptyState, ErrorState, DetailDrawer, type DrawerAction, type DrawerField } from "./pageKit";
