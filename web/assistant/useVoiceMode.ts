import { useEffect, useMemo } from "preact/hooks";
import type { AskSession } from "./askSession";
import { isMobileContainer, recognizeInContainer } from "./voice/container";
import { SpeechListener, speechRecognitionAvailable } from "./voice/recognition";
import { speak, speechOutputAvailable, stopSpeaking } from "./voice/speech";
import { VoiceOrb } from "./voice/VoiceOrb";
import { createVoiceMode, openMicAnalyser, speechRate, voiceMuted, type VoiceMode } from "./voiceMode";

/** The voice loop of one mounted Ask view, wired to its session and the page's voice facilities. */
export function useVoiceMode(session: AskSession): VoiceMode {
  const voice = useMemo(
    () =>
      createVoiceMode({
        ask: (prompt) => session.ask(prompt),
        stop: () => session.stop(),
        setNotice: (text) => (session.notice.value = text),
        announce: (text) => session.announce(text),
        listener: new SpeechListener(),
        makeOrb: (canvas) => new VoiceOrb(canvas),
        openAnalyser: openMicAnalyser,
        isMobileContainer,
        recognitionAvailable: speechRecognitionAvailable,
        recognizeInContainer: () => recognizeInContainer(),
        speechOutputAvailable,
        speak,
        stopSpeaking,
        muted: () => voiceMuted.value,
        rate: () => speechRate.value,
      }),
    [session],
  );
  useEffect(() => () => voice.dispose(), [voice]);
  return voice;
}
