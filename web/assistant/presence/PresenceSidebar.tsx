/**
 * The Presence sidebar: the orb and status, the ask box with dictation, the answer tail,
 * the model picker, voice replies, the "In context" list and the owner footer.
 */
import "../../styles/presence.css";
import { useEffect, useMemo } from "preact/hooks";
import { valueOr } from "../../core/loaded";
import { navigate } from "../../core/router";
import { ShellIcon } from "../../shell/icons";
import { useSettledAnnouncement } from "../../shell/kit/settledAnnouncement";
import { focusedProjectId } from "../../shell/projectFocus";
import { streamPresenceChat } from "../chatStream";
import { fetchModels, selectedModelId } from "../models";
import { openDocument } from "../openDocument";
import { bumpSpeakingEnvelope, startSpeakingEnvelope, stopSpeakingEnvelope } from "../voice/audioLevel";
import { isMobileContainer, recognizeInContainer } from "../voice/container";
import { startDictation, stopDictation } from "../voice/dictation";
import { PresenceOrb } from "../voice/PresenceOrb";
import { dictationAvailable } from "../voice/recognition";
import { speak, speechOutputAvailable, stopSpeaking } from "../voice/speech";
import { ContextList } from "./ContextList";
import { addContextItem, trackDocumentRequests } from "./contextItems";
import { ModelPicker } from "./ModelPicker";
import { PresenceStatus, PresenceSuggestions, createPresence, presenceAnnouncement, type Presence } from "./presence";

function usePresence(): Presence {
  const presence = useMemo(
    () =>
      createPresence({
        stream: (req, handlers) => streamPresenceChat(req, handlers),
        fetchModels: () => fetchModels().then((loaded) => valueOr(loaded, [])),
        selectedModelId: () => selectedModelId.value,
        focusedProjectId: () => focusedProjectId.value,
        addContextItem,
        openDocument: (path) => openDocument(path),
        isMobileContainer,
        recognizeInContainer: () => recognizeInContainer(),
        dictationAvailable,
        startDictation,
        stopDictation,
        speechOutputAvailable,
        speak,
        stopSpeaking,
        startEnvelope: startSpeakingEnvelope,
        bumpEnvelope: bumpSpeakingEnvelope,
        stopEnvelope: stopSpeakingEnvelope,
      }),
    [],
  );
  useEffect(() => {
    trackDocumentRequests();
    void presence.loadModels();
    return () => presence.dispose();
  }, [presence]);
  return presence;
}

function AnswerArea({ presence }: { presence: Presence }) {
  const state = presence.state.value;
  const answer = presence.answer.value;
  if (state === "idle" && answer === "") {
    return (
      <div class="pres-answer pres-answer--suggest">
        {PresenceSuggestions.map((text) => (
          <button key={text} type="button" class="pres-suggest" onClick={() => void presence.ask(text)}>
            {text}
          </button>
        ))}
      </div>
    );
  }
  if (state === "thinking" && answer === "") {
    return (
      <div class="pres-answer" aria-label="Searching the vault">
        <div class="pres-scan">
          <div class="pres-scan__bar" />
        </div>
      </div>
    );
  }
  return (
    <div class="pres-answer pres-answer--text">
      {answer}
      {state === "idle" && answer !== "" && (
        <>
          {" · "}
          <button type="button" class="pres-link" onClick={() => navigate("/ask")}>
            Open in Ask →
          </button>
        </>
      )}
    </div>
  );
}

/** A finished answer is announced once, in words, not as the tail the area shows; its own component, so deltas re-render only it. */
function PresenceAnnouncer({ presence }: { presence: Presence }) {
  const said = useSettledAnnouncement(presenceAnnouncement(presence.state.value, presence.answer.value));
  return (
    <div class="zu-live" role="status" aria-live="polite" aria-atomic="true">
      {said}
    </div>
  );
}

export function PresenceSidebar() {
  const presence = usePresence();
  const state = presence.state.value;
  const listening = state === "listening";
  const voiceReplies = presence.voiceReplies.value;

  return (
    <aside class="pres" aria-label="Presence">
      <div class="pres-block">
        <div class="pres-caption pres-block__caption">qUELVo Zintu · Presence</div>
        <div class="pres-orb" title="Tap to speak" role="button" tabIndex={0} aria-label="Tap to speak"
          onClick={() => presence.voiceAction()}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === " ") {
              e.preventDefault();
              presence.voiceAction();
            }
          }}
        >
          <PresenceOrb size={184} state={state} />
        </div>
        <div class="pres-status" data-state={state}>
          <span class={`pres-status__dot is-${state}`} />
          <span>{PresenceStatus[state]}</span>
        </div>
        <div class="pres-askbox">
          <input
            class="pres-askbox__input"
            type="text"
            placeholder="Talk or type to qUELVo…"
            aria-label="Ask qUELVo"
            // The signal itself, not its value: a keystroke updates the field, not the whole sidebar.
            value={presence.askText}
            onInput={(e) => (presence.askText.value = (e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.isComposing) {
                e.preventDefault();
                void presence.ask();
              }
            }}
          />
          <button type="button" class={"pres-askbox__mic" + (listening ? " is-listening" : "")} title="Voice" aria-pressed={listening} onClick={() => presence.voiceAction()}>
            <ShellIcon name="mic" size={15} />
          </button>
          <button type="button" class="pres-askbox__send" title="Send" onClick={() => void presence.ask()}>
            <ShellIcon name="send" size={14} />
          </button>
        </div>
        <div role="status">{presence.notice.value !== null && <div class="pres-notice">{presence.notice.value}</div>}</div>
        <AnswerArea presence={presence} />
        <PresenceAnnouncer presence={presence} />
        <ModelPicker models={presence.models.value} />
        {speechOutputAvailable() && (
          <button type="button" class={"pres-replies" + (voiceReplies ? " is-on" : "")} aria-pressed={voiceReplies} onClick={() => presence.setVoiceReplies(!voiceReplies)}>
            <ShellIcon name={voiceReplies ? "soundOn" : "soundOff"} size={14} />
            {`Voice replies ${voiceReplies ? "on" : "off"}`}
          </button>
        )}
      </div>
      <ContextList />
      <footer class="pres-foot">
        <span class="pres-foot__avatar">VO</span>
        <span class="pres-foot__who">
          <span class="pres-foot__name">Vault Owner</span>
          <span class="pres-foot__line">Sovereign vault · synced</span>
        </span>
        <span class="pres-foot__live">
          <ShellIcon name="check" size={13} />
          live
        </span>
      </footer>
    </aside>
  );
}
