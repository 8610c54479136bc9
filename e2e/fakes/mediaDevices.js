// Init script: microphone and screen capture backed by generated audio, for browser tests.
// window.__quelvoFakes.media: `deny` refuses the next requests, `setLevel(0..1)` changes the loudness,
// `calls` records every request with its constraints; `liveTracks()` counts the handed-out tracks not yet stopped.
(() => {
  const fakes = (window.__quelvoFakes = window.__quelvoFakes || {});
  const media = (fakes.media = { calls: [], deny: false, denyDisplay: false, level: 0.5, gains: [], tracks: [], hold: null });
  media.liveTracks = () => media.tracks.filter((t) => t.readyState === "live").length;
  media.setLevel = (level) => {
    media.level = level;
    for (const gain of media.gains) gain.gain.value = level;
  };

  let ctx = null;
  function audioTrack(frequency) {
    ctx = ctx || new AudioContext();
    const osc = ctx.createOscillator();
    osc.frequency.value = frequency;
    const gain = ctx.createGain();
    gain.gain.value = media.level;
    media.gains.push(gain);
    const out = ctx.createMediaStreamDestination();
    osc.connect(gain).connect(out);
    osc.start();
    return out.stream.getAudioTracks()[0];
  }

  function videoTrack() {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 180;
    const g = canvas.getContext("2d");
    g.fillStyle = "#223";
    g.fillRect(0, 0, 320, 180);
    return canvas.captureStream(5).getVideoTracks()[0];
  }

  const refuse = () => Promise.reject(new DOMException("Permission denied", "NotAllowedError"));
  const devices = navigator.mediaDevices || {};
  if (!navigator.mediaDevices) Object.defineProperty(navigator, "mediaDevices", { value: devices, configurable: true });

  devices.getUserMedia = async (constraints = {}) => {
    media.calls.push({ kind: "user", constraints });
    // `hold` keeps the permission prompt open until the test calls it.
    if (media.hold) await new Promise((resolve) => (media.release = resolve));
    if (media.deny) return refuse();
    const tracks = [];
    if (constraints.audio) tracks.push(audioTrack(220));
    if (constraints.video) tracks.push(videoTrack());
    media.tracks.push(...tracks);
    return new MediaStream(tracks);
  };
  devices.getDisplayMedia = async (constraints = {}) => {
    media.calls.push({ kind: "display", constraints });
    if (media.denyDisplay) return refuse();
    const tracks = [videoTrack()];
    if (constraints.audio) tracks.push(audioTrack(440));
    media.tracks.push(...tracks);
    return new MediaStream(tracks);
  };
  devices.enumerateDevices = async () => [
    { deviceId: "fake-mic", kind: "audioinput", label: "Fake microphone", groupId: "fake", toJSON() { return this; } },
    { deviceId: "fake-speaker", kind: "audiooutput", label: "Fake speaker", groupId: "fake", toJSON() { return this; } },
  ];
})();
