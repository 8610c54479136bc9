import { useCallback } from "preact/hooks";
import { ShellIcon } from "../shell/icons";
import { speechRate, voiceMuted, VoiceStateLabels, type VoiceMode } from "./voiceMode";

/** Shown in place of the composer while voice mode is on. */
export function VoicePanel({ voice }: { voice: VoiceMode }) {
  const state = voice.state.value;
  const label = VoiceStateLabels[state];
  // The orb follows whichever canvas the panel shows now.
  const canvasRef = useCallback((canvas: HTMLCanvasElement | null) => voice.bindCanvas(canvas), [voice]);
  return (
    <div class="ask-voice">
      <div class="ask-voice__stage">
        <canvas class="ask-voice__orb" ref={canvasRef} aria-hidden="true" />
        <button
          type="button"
          class={`ask-mic ask-mic-${state}`}
          title="Microphone"
          aria-label={label}
          onClick={() => voice.micPress()}
        >
          <ShellIcon name="mic" size={22} />
        </button>
      </div>
      <div class="ask-voice__label">{label}</div>
      {voice.partial.value !== "" && <div class="ask-voice__partial">{voice.partial.value}</div>}
      <div class="ask-voice__actions">
        <button type="button" class="ask-voice__btn" onClick={() => voice.toggleMute()}>
          {voiceMuted.value ? "Unmute voice" : "Mute voice"}
        </button>
        <button type="button" class="ask-voice__btn" title="Speaking rate" onClick={() => voice.cycleRate()}>
          {`${speechRate.value}×`}
        </button>
        <button type="button" class="ask-voice__btn" onClick={() => voice.setOn(false)}>
          Exit voice
        </button>
      </div>
    </div>
  );
}
