/**
 * The voice kit: listening (one utterance, continuous dictation, the mobile container's
 * recogniser), speaking Markdown answers, the shared audio level and the two orbs.
 * Nothing here talks to the server.
 */
export {
  SpeechListener,
  dictationAvailable,
  recognitionConstructor,
  speechRecognitionAvailable,
  type ListenerHandlers,
  type RecognizerConstructor,
} from "./recognition";
export { isMobileContainer, recognizeInContainer, type ContainerResult } from "./container";
export { startDictation, stopDictation, dictationActive } from "./dictation";
export { clampSpeechRate, speak, speechOutputAvailable, stopSpeaking, stripMarkdownForSpeech, type SpeakOptions } from "./speech";
export {
  audioLevel,
  bumpSpeakingEnvelope,
  closeAudioContext,
  openMicrophone,
  startLevelMeter,
  startSpeakingEnvelope,
  stopLevelMeter,
  stopSpeakingEnvelope,
  stopTracks,
  audioContextConstructor,
  levelOfTimeDomain,
  type AudioLevel,
} from "./audioLevel";
export { VoiceOrb } from "./VoiceOrb";
export type { OrbMode } from "./orbMath";
