// The Save video button: the browser's MediaRecorder records the picture on screen, enlarged to
// 960 x 720 (4:3) with sharp pixels, and the card's sound once it plays, as a WebM, from one press
// of the button to the next or to the end of the run. A browser that records no WebM gives what
// it records (MP4), named for what it is.
'use strict';
(function () {
  var width = 960, height = 720;
  var sliceMs = 1000; // the recorder hands over what it has this often
  var button = document.getElementById('video');
  var canvas = document.getElementById('canvas');
  var Module = window.Module;
  var label = button.textContent;
  var sound = null; // the card's output, once the sound plays
  var recording = null;

  if (!window.MediaRecorder || !canvas.captureStream) {
    button.hidden = true;
    return;
  }
  Module.gloutoSoundOutput = function (output) { sound = output; };

  function mimeType(withSound) {
    var types = withSound ? ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus']
                          : ['video/webm;codecs=vp9', 'video/webm;codecs=vp8'];
    types.push('video/webm');
    for (var i = 0; i < types.length; ++i) {
      if (MediaRecorder.isTypeSupported(types[i])) return types[i];
    }
    return '';
  }

  // Each frame of the display draws the canvas's latest picture on the large one.
  function start() {
    var large = document.createElement('canvas');
    large.width = width;
    large.height = height;
    var context = large.getContext('2d', { alpha: false });
    context.imageSmoothingEnabled = false;
    var stream = large.captureStream();
    var listener = null;
    if (sound && sound.context.state !== 'closed') {
      listener = sound.context.createMediaStreamDestination();
      sound.connect(listener);
      stream.addTrack(listener.stream.getAudioTracks()[0]);
    }
    var type = mimeType(!!listener);
    var recorder = new MediaRecorder(stream, type ? { mimeType: type } : {});
    var chunks = [];
    var self = { recorder: recorder, draw: null };
    self.draw = function () { context.drawImage(canvas, 0, 0, width, height); };
    var frame = function () {
      if (recording !== self) return;
      self.draw();
      requestAnimationFrame(frame);
    };
    recorder.ondataavailable = function (event) {
      if (event.data.size > 0) chunks.push(event.data);
    };
    recorder.onstop = function () {
      if (recording === self) recording = null;
      stream.getTracks().forEach(function (track) { track.stop(); });
      if (listener) {
        try { sound.disconnect(listener); } catch (e) { /* the sound has closed */ }
      }
      button.textContent = label;
      var made = recorder.mimeType || 'video/webm';
      Module.gloutoSave(new Blob(chunks, { type: made }), /mp4/.test(made) ? '.mp4' : '.webm');
    };
    recording = self;
    self.draw();
    recorder.start(sliceMs);
    requestAnimationFrame(frame);
    button.textContent = 'Stop video';
  }

  // The last picture goes in before the recorder stops.
  function stop() {
    var now = recording;
    if (!now) return;
    recording = null;
    now.draw();
    requestAnimationFrame(function () {
      if (now.recorder.state !== 'inactive') now.recorder.stop();
    });
  }

  button.addEventListener('click', function () {
    if (recording) stop();
    else start();
    canvas.focus();
  });

  var done = Module.gloutoDone;
  Module.gloutoDone = function (status) {
    stop();
    if (done) done(status);
  };
})();
