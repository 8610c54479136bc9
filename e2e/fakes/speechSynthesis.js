// Init script: a speechSynthesis that records what would be spoken, for browser tests.
// Each utterance "plays" for window.__quelvoFakes.synthesis.durationMs and then ends.
(() => {
  const fakes = (window.__quelvoFakes = window.__quelvoFakes || {});
  const synthesis = (fakes.synthesis = { spoken: [], cancels: 0, durationMs: 60 });

  const voices = [
    { voiceURI: "fake-en-us", name: "Fake English (US)", lang: "en-US", localService: true, default: true },
    { voiceURI: "fake-en-gb", name: "Fake English (UK)", lang: "en-GB", localService: true, default: false },
    { voiceURI: "fake-de-de", name: "Fake Deutsch", lang: "de-DE", localService: true, default: false },
  ];

  function fire(utterance, type, extra = {}) {
    let event;
    try {
      event = type === "error"
        ? new SpeechSynthesisErrorEvent("error", { utterance, error: extra.error || "interrupted", charIndex: 0, elapsedTime: 0, name: "" })
        : new SpeechSynthesisEvent(type, { utterance, charIndex: 0, elapsedTime: 0, name: "" });
    } catch {
      event = Object.assign(new Event(type), { utterance, ...extra });
    }
    if (typeof utterance.dispatchEvent === "function") utterance.dispatchEvent(event);
    else if (typeof utterance["on" + type] === "function") utterance["on" + type](event);
  }

  const queue = [];
  let current = null;
  let timer = null;
  let paused = false;

  const target = new EventTarget();
  const fake = {
    get speaking() {
      return current !== null;
    },
    get pending() {
      return queue.length > 0;
    },
    get paused() {
      return paused;
    },
    onvoiceschanged: null,
    getVoices: () => voices.slice(),
    speak(utterance) {
      queue.push(utterance);
      if (!current) next();
    },
    cancel() {
      synthesis.cancels += 1;
      const dropped = queue.splice(0);
      if (current) {
        clearTimeout(timer);
        const stopped = current;
        current = null;
        fire(stopped, "error", { error: "interrupted" });
      }
      for (const u of dropped) fire(u, "error", { error: "canceled" });
    },
    pause() {
      paused = true;
    },
    resume() {
      paused = false;
    },
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatchEvent: target.dispatchEvent.bind(target),
  };

  function next() {
    current = queue.shift() || null;
    if (!current) return;
    const utterance = current;
    synthesis.spoken.push({ text: utterance.text, lang: utterance.lang, rate: utterance.rate, voice: utterance.voice ? utterance.voice.name : null });
    setTimeout(() => fire(utterance, "start"), 0);
    timer = setTimeout(() => {
      if (current !== utterance) return;
      current = null;
      fire(utterance, "end");
      next();
    }, synthesis.durationMs);
  }

  Object.defineProperty(window, "speechSynthesis", { value: fake, configurable: true });
})();
