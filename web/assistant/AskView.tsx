import "../styles/ask.css";
import { useSignal } from "@preact/signals";
import { useCallback, useEffect, useMemo, useRef } from "preact/hooks";
import { AskAnswer } from "./AskAnswer";
import { loadAnswerMarkdown } from "./AnswerBody";
import { createAskSession, type AskTurn } from "./askSession";
import { CapabilityChips, ModelMenu } from "./CapabilityChips";
import { Composer } from "./Composer";
import { ContextPane } from "./ContextPane";
import { readHistoryPrefs, writeHistoryPrefs, type AskHistoryPrefs, type ChatHistoryEntry } from "./history";
import { HistoryDrawer } from "./HistoryDrawer";
import { isOnDeviceModel } from "./models";
import { contextPaneWidth, readPaneWidth } from "./paneWidths";
import { usePaneDrag } from "./panes";
import { useVoiceMode } from "./useVoiceMode";
import { VoicePanel } from "./VoicePanel";
import { ShellIcon } from "../shell/icons";
import { useFocusReturn } from "../shell/keyboardFocus";

export const ExamplePrompts = [
  "Summarise the decisions we made this week",
  "What are the open risks across my projects?",
  "Find where we documented the release process",
];

interface SelectionBarState {
  text: string;
  left: number;
  top: number;
}

/** Places the selection bar centred above the selection, inside the transcript's box. */
function selectionBarFor(container: HTMLElement): SelectionBarState | null {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  const text = selection.toString().trim();
  if (text.length < 3 || !selection.anchorNode || !container.contains(selection.anchorNode)) return null;
  const rect = selection.getRangeAt(0).getBoundingClientRect();
  const box = container.getBoundingClientRect();
  return {
    text,
    left: rect.left + rect.width / 2 - box.left,
    top: rect.top - box.top + container.scrollTop - 8,
  };
}

function quoteInto(composer: string, text: string): string {
  return composer === "" ? `> ${text}\n\n` : `${composer}\n\n> ${text}`;
}

function UserTurn({ turn }: { turn: AskTurn }) {
  return (
    <div class="ask-turn ask-turn--user">
      <div class="ask-bubble">{turn.text}</div>
    </div>
  );
}

export function AskView() {
  const session = useMemo(() => createAskSession(), []);
  // Stored preferences are read once per mount, not on every render.
  const stored = useMemo(
    () => ({ prefs: readHistoryPrefs(), left: readPaneWidth(contextPaneWidth) }),
    [],
  );
  const composer = useSignal("");
  const menuOpen = useSignal(false);
  const historyOpen = useSignal(false);
  const prefs = useSignal<AskHistoryPrefs>(stored.prefs);
  const leftWidth = useSignal(stored.left);
  const selectionBar = useSignal<SelectionBarState | null>(null);
  const inputRef = useRef<HTMLTextAreaElement>(null);
  const transcriptRef = useRef<HTMLDivElement>(null);
  const endRef = useRef<HTMLDivElement>(null);
  const modelWrapRef = useRef<HTMLDivElement>(null);
  const modelButtonRef = useRef<HTMLButtonElement>(null);
  const historyButtonRef = useRef<HTMLButtonElement>(null);
  useFocusReturn(menuOpen.value, modelButtonRef, modelWrapRef);
  useFocusReturn(historyOpen.value, historyButtonRef);

  const voice = useVoiceMode(session);
  const voiceOn = voice.on;
  const turns = session.turns.value;
  const busy = session.busy.value;
  const models = session.models.value;
  const model = session.model();

  useEffect(() => {
    void loadAnswerMarkdown();
    void session.start();
  }, [session]);

  useEffect(() => {
    const end = endRef.current;
    const box = transcriptRef.current;
    // More than two screens away (a long answer has just ended), the end is shown at once:
    // gliding there would draw all of the answer on the way, a frame of it at a time.
    const far = end && box ? end.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom > 2 * box.clientHeight : false;
    end?.scrollIntoView?.({ behavior: far ? "auto" : "smooth", block: "end" });
  }, [turns.length, busy]);

  useEffect(() => {
    if (!menuOpen.value) return;
    const outside = (e: PointerEvent) => {
      if (!modelWrapRef.current?.contains(e.target as Node)) menuOpen.value = false;
    };
    document.addEventListener("pointerdown", outside);
    return () => document.removeEventListener("pointerdown", outside);
  }, [menuOpen.value]);

  const ask = useCallback((prompt: string) => session.ask(prompt), [session]);
  const send = () => {
    const text = composer.value.trim();
    if (text === "" || session.busy.value) return;
    composer.value = "";
    void ask(text);
  };
  const focusComposer = () => inputRef.current?.focus();
  const dragLeft = usePaneDrag(contextPaneWidth, leftWidth.value, (w) => (leftWidth.value = w), 1);

  const openHistory = () => {
    historyOpen.value = true;
    void session.loadHistory();
  };
  const openConversation = (entry: ChatHistoryEntry) => {
    historyOpen.value = false;
    void session.openConversation(entry);
  };
  const updatePrefs = (next: AskHistoryPrefs) => {
    prefs.value = next;
    writeHistoryPrefs(next);
  };

  return (
    <div class="ask-root">
      {session.contextOpen.value && (
        <>
          <ContextPane
            width={leftWidth.value}
            model={model}
            projectId={session.projectId.value}
            projects={session.projects.value}
            turns={turns}
            onHide={() => (session.contextOpen.value = false)}
            onOpenSource={session.openSource}
          />
          <div class="ask-resizer" role="separator" aria-orientation="vertical" onPointerDown={dragLeft} />
        </>
      )}
      <div class="ask-center">
        <div class="ask-topbar">
          {!session.contextOpen.value && (
            <button type="button" class="ask-icon-btn" title="Show context" aria-label="Show context" onClick={() => (session.contextOpen.value = true)}>
              <span aria-hidden="true">☰</span>
            </button>
          )}
          <div
            class="ask-model"
            ref={modelWrapRef}
            onKeyDown={(e) => {
              if (e.key === "Escape" && menuOpen.value) {
                e.stopPropagation();
                menuOpen.value = false;
              }
            }}
          >
            <button
              ref={modelButtonRef}
              type="button"
              class="ask-model__btn"
              disabled={models.length === 0}
              aria-haspopup="listbox"
              aria-expanded={menuOpen.value}
              onClick={() => (menuOpen.value = !menuOpen.value)}
            >
              <span class="ask-model__name">{model?.name ?? "Select a model"}</span>
              {model && <CapabilityChips model={model} />}
              <span class="ask-model__caret">▾</span>
            </button>
            {menuOpen.value && (
              <ModelMenu
                models={models}
                chosenId={model?.id ?? ""}
                onChoose={(id) => {
                  session.chooseModel(id);
                  menuOpen.value = false;
                }}
              />
            )}
          </div>
          <span class="ask-topbar__spacer" />
          <select
            class="ask-project"
            title="Project scope"
            aria-label="Project scope"
            value={session.projectId.value}
            onChange={(e) => (session.projectId.value = (e.currentTarget as HTMLSelectElement).value)}
          >
            <option value="">All projects</option>
            {session.projects.value.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
          <button
            type="button"
            class={"ask-icon-btn" + (voiceOn.value ? " is-on" : "")}
            title="Voice mode"
            aria-pressed={voiceOn.value}
            onClick={() => voice.toggle()}
          >
            <ShellIcon name="mic" size={17} />
          </button>
          <button ref={historyButtonRef} type="button" class="ask-icon-btn" title="History" onClick={openHistory}>
            <ShellIcon name="memory" size={17} />
          </button>
          <button
            type="button"
            class="ask-icon-btn"
            title="New chat"
            aria-label="New chat"
            onClick={() => {
              session.newChat();
              focusComposer();
            }}
          >
            <span aria-hidden="true">＋</span>
          </button>
        </div>

        <div
          class="ask-transcript"
          ref={transcriptRef}
          onMouseUp={() => {
            if (transcriptRef.current) selectionBar.value = selectionBarFor(transcriptRef.current);
          }}
        >
          {turns.length === 0 ? (
            <div class="ask-empty">
              <div class="ask-empty__glyph">✦</div>
              <h2 class="ask-empty__title">Ask your qUELVo</h2>
              <p class="ask-empty__line">
                {model && isOnDeviceModel(model)
                  ? "Answering privately, on-device. Ask about anything in your vault."
                  : "I search, read and cite across your vault to answer — then open the exact passage."}
              </p>
              <div class="ask-empty__examples">
                {ExamplePrompts.map((p) => (
                  <button
                    key={p}
                    type="button"
                    class="ask-example"
                    onClick={() => {
                      composer.value = "";
                      void ask(p);
                    }}
                  >
                    {p}
                  </button>
                ))}
              </div>
            </div>
          ) : (
            turns.map((t) =>
              t.role === "user" ? <UserTurn key={t.id} turn={t} /> : <AskAnswer key={t.id} turn={t} onOpenSource={session.openSource} onFollowUp={ask} />,
            )
          )}
          {session.retryPrompt.value !== null && (
            <div class="ask-retry">
              <span>The reply was interrupted.</span>
              <button
                type="button"
                class="ask-retry__btn"
                onClick={() => {
                  // The retry row goes away; the composer keeps the focus.
                  focusComposer();
                  void session.retry();
                }}
              >
                Retry
              </button>
            </div>
          )}
          <div class="ask-end" ref={endRef} />
          {selectionBar.value && (
            <div class="ask-selbar" style={{ left: `${selectionBar.value.left}px`, top: `${selectionBar.value.top}px` }}>
              <button
                type="button"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  composer.value = quoteInto(composer.value, selectionBar.value!.text);
                  selectionBar.value = null;
                  focusComposer();
                }}
              >
                Add to follow-up
              </button>
              <button
                type="button"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  session.contextOpen.value = true;
                  selectionBar.value = null;
                }}
              >
                Check sources
              </button>
            </div>
          )}
        </div>

        {session.notice.value !== null && (
          <div class="ask-notice" role="status">
            <span>{session.notice.value}</span>
            <button type="button" class="ask-icon-btn" title="Dismiss" onClick={() => (session.notice.value = null)}>
              ✕
            </button>
          </div>
        )}

        {voiceOn.value ? (
          <VoicePanel voice={voice} />
        ) : (
          <Composer
            text={composer.value}
            busy={busy}
            model={model}
            inputRef={inputRef}
            onText={(t) => (composer.value = t)}
            onSend={send}
            onStop={() => {
              session.stop();
              voice.stopped();
            }}
          />
        )}
      </div>

      {historyOpen.value && (
        <HistoryDrawer
          entries={session.history.value}
          loading={session.historyLoading.value}
          prefs={prefs.value}
          activeChatId={session.chatId.value}
          onPrefs={updatePrefs}
          onOpen={openConversation}
          onClose={() => (historyOpen.value = false)}
        />
      )}

      <div class="ask-live zu-live" aria-live="polite" role="status">
        <span key={session.announcementCount.value}>{session.announcement.value}</span>
      </div>
    </div>
  );
}
