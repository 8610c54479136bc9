import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { isOnDeviceModel, modelCapabilities, providerLabel, type ModelEntry } from "./models";

export interface ComposerProps {
  text: string;
  busy: boolean;
  model: ModelEntry | undefined;
  inputRef: RefObject<HTMLTextAreaElement>;
  onText: (text: string) => void;
  onSend: () => void;
  onStop: () => void;
}

const maxComposerHeight = 180;

export function Composer({ text, busy, model, inputRef, onText, onSend, onStop }: ComposerProps) {
  const tools = model ? modelCapabilities(model).tools : false;
  // When an answer ends, Stop gives way to Send; a focus that was on Stop stays in the composer.
  const wasBusy = useRef(busy);
  useLayoutEffect(() => {
    const doc = inputRef.current?.ownerDocument;
    if (wasBusy.current && !busy && doc && (doc.activeElement === null || doc.activeElement === doc.body)) inputRef.current?.focus();
    wasBusy.current = busy;
  }, [busy]);
  useLayoutEffect(() => {
    const area = inputRef.current;
    if (!area) return;
    area.style.height = "auto";
    area.style.height = `${Math.min(area.scrollHeight, maxComposerHeight)}px`;
  }, [text]);
  return (
    <div class="ask-composer">
      {model && !tools && (
        <div class="ask-composer__hint">
          <strong>{isOnDeviceModel(model) ? "On-device model" : providerLabel(model)}</strong>
          {" answers from its own knowledge — vault tools are off for this model."}
        </div>
      )}
      <div class="ask-composer__row">
        <textarea
          ref={inputRef}
          class="ask-composer__input"
          rows={1}
          placeholder={tools ? "Ask your qUELVo anything…" : "Chat with the model…"}
          value={text}
          onInput={(e) => onText((e.currentTarget as HTMLTextAreaElement).value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && !e.shiftKey && !e.isComposing) {
              e.preventDefault();
              onSend();
            }
          }}
        />
        {busy ? (
          <button
            type="button"
            class="ask-send ask-send--stop"
            title="Stop"
            aria-label="Stop"
            onClick={() => {
              inputRef.current?.focus();
              onStop();
            }}
          >
            ■
          </button>
        ) : (
          <button type="button" class="ask-send" title="Send" aria-label="Send" disabled={text.trim() === ""} onClick={onSend}>
            ↑
          </button>
        )}
      </div>
    </div>
  );
}
