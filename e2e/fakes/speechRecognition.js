// Init script: a scripted SpeechRecognition for browser tests.
// Tests drive it through window.__quelvoFakes.speech (say, fail, end) and read what was started.
(() => {
  const fakes = (window.__quelvoFakes = window.__quelvoFakes || {});
  const speech = (fakes.speech = {
    instances: [],
    starts: 0,
    /** The recognisers listening now, oldest first (kept apart so a long run does not scan every one made). */
    listening: new Set(),
    /** The recogniser that is listening now (the newest), if any. */
    active() {
      let newest = null;
      for (const rec of speech.listening) newest = rec;
      return newest;
    },
    /** Delivers recognised text to the listening recogniser; `final: false` gives an interim result. */
    say(text, { final = true, confidence = 0.92 } = {}) {
      const rec = speech.active();
      if (!rec) throw new Error("no speech recogniser is listening");
      rec._hear(text, final, confidence);
    },
    /** Ends the listening recogniser with an error such as "no-speech" or "not-allowed". */
    fail(error = "no-speech") {
      const rec = speech.active();
      if (!rec) throw new Error("no speech recogniser is listening");
      rec._fail(error);
    },
    /** Ends the listening recogniser as if the person stopped talking. */
    end() {
      const rec = speech.active();
      if (rec) rec._finish();
    },
  });

  function resultList(results) {
    const list = results.slice();
    list.item = (i) => list[i];
    return list;
  }

  class FakeSpeechRecognition extends EventTarget {
    constructor() {
      super();
      this.continuous = false;
      this.interimResults = false;
      this.lang = "";
      this.maxAlternatives = 1;
      this._listening = false;
      this._results = [];
      for (const name of ["start", "end", "result", "error", "audiostart", "audioend", "soundstart", "soundend", "speechstart", "speechend", "nomatch"]) {
        this["on" + name] = null;
      }
      speech.instances.push(this);
    }

    _emit(type, props = {}) {
      const event = new Event(type);
      Object.assign(event, props);
      this.dispatchEvent(event);
      const handler = this["on" + type];
      if (typeof handler === "function") handler.call(this, event);
    }

    start() {
      if (this._listening) throw new DOMException("recognition has already started", "InvalidStateError");
      this._listening = true;
      speech.listening.add(this);
      this._results = [];
      speech.starts += 1;
      setTimeout(() => {
        if (!this._listening) return;
        this._emit("start");
        this._emit("audiostart");
      }, 0);
    }

    stop() {
      if (this._listening) setTimeout(() => this._finish(), 0);
    }

    abort() {
      if (this._listening) setTimeout(() => this._fail("aborted"), 0);
    }

    _hear(text, final, confidence) {
      const last = this._results[this._results.length - 1];
      const alternative = { transcript: text, confidence };
      const result = Object.assign([alternative], { isFinal: final, item: (i) => result[i] });
      let index;
      if (last && !last.isFinal) {
        index = this._results.length - 1;
        this._results[index] = result;
      } else {
        index = this._results.length;
        this._results.push(result);
      }
      if (!final && !this.interimResults) return;
      this._emit("result", { resultIndex: index, results: resultList(this._results) });
      if (final && !this.continuous) this._finish();
    }

    _fail(error) {
      if (!this._listening) return;
      this._emit("error", { error, message: "" });
      this._finish();
    }

    _finish() {
      if (!this._listening) return;
      this._listening = false;
      speech.listening.delete(this);
      this._emit("audioend");
      this._emit("end");
    }
  }

  Object.defineProperty(window, "SpeechRecognition", { value: FakeSpeechRecognition, configurable: true, writable: true });
  Object.defineProperty(window, "webkitSpeechRecognition", { value: FakeSpeechRecognition, configurable: true, writable: true });
})();
