// The viewer of a play= replay: a scrub bar, a button for each of the viewer's keys and a readout
// of where the replay stands. The program says where it stands (Module.gloutoWatch, from host.js)
// and the bar presses as the keys do (Module.gloutoWatchPress); once the player takes over the bar
// goes and the game's own touch buttons come back. "Link" puts the moment shown in the page's
// address as t=, so that the link opens the replay there.
'use strict';
window.GloutoViewer = (function () {
  var retracesPerSecond = 70;
  var saidMs = 2000; // how long "Link" says what it did
  var root = document.documentElement;
  var canvas = document.getElementById('canvas');
  var bar = document.getElementById('viewer');
  var scrub = document.getElementById('scrub');
  var timeShown = document.getElementById('watch-time');
  var retraceShown = document.getElementById('watch-retrace');
  var speedShown = document.getElementById('watch-speed');
  var pause = bar.querySelector('[data-watch=space]');
  var share = document.getElementById('share');
  var shown = null; // {retrace, end, eighths, paused}, as last told
  var dragging = false;
  var shareTimer = 0;

  function two(n) { return (n < 10 ? '0' : '') + n; }

  // As the window's title says them (session/travel/viewer): "12:03.4", "1/2x".
  function timeText(retrace) {
    var tenths = Math.floor(retrace * 10 / retracesPerSecond);
    return two(Math.floor(tenths / 600)) + ':' + two(Math.floor(tenths / 10) % 60) + '.' +
           tenths % 10;
  }

  function speedText(eighths) {
    return eighths >= 8 ? eighths / 8 + 'x' : '1/' + 8 / eighths + 'x';
  }

  function press(key, retrace) {
    if (Module.gloutoWatchPress) Module.gloutoWatchPress(key, retrace || 0);
  }

  // The keys are the game's again once nothing of the page's has the focus.
  function backToPicture() {
    canvas.focus({ preventScroll: true });
  }

  function open() {
    root.classList.add('watching');
    bar.hidden = false;
  }

  function show(state) {
    if (!state) {
      root.classList.remove('watching');
      bar.hidden = true;
      return;
    }
    open();
    var atEnd = state.retrace >= state.end;
    var said = state.paused || atEnd;
    timeShown.textContent = timeText(state.retrace) + ' / ' + timeText(state.end);
    retraceShown.textContent = 'retrace ' + state.retrace;
    speedShown.textContent = speedText(state.eighths) + ' · ' +
                             (atEnd ? 'end' : state.paused ? 'paused' : 'playing');
    if (!shown || shown.end !== state.end) scrub.max = state.end;
    if (!dragging) scrub.value = state.retrace;
    if (!shown || (shown.paused || shown.retrace >= shown.end) !== said) {
      bar.classList.toggle('held', said);
      pause.setAttribute('aria-label', said ? 'Play' : 'Pause');
    }
    shown = state;
  }

  // The run has left: nothing more to drive. A run the program refused never showed a replay.
  function finish(refused) {
    if (refused) {
      show(null);
      return;
    }
    var controls = bar.querySelectorAll('button, input');
    for (var i = 0; i < controls.length; ++i) controls[i].disabled = true;
    if (shown) speedShown.textContent = 'the run has left';
  }

  function shareMoment() {
    if (!shown) return;
    var params = new URLSearchParams(location.search);
    params.set('t', shown.retrace);
    history.replaceState(null, '', '?' + params.toString());
    var say = function (text) {
      share.textContent = text;
      clearTimeout(shareTimer);
      shareTimer = setTimeout(function () { share.textContent = 'Link'; }, saidMs);
    };
    say('t=' + shown.retrace);
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(location.href).then(function () { say('Copied'); },
                                                       function () {});
    }
  }

  var buttons = bar.querySelectorAll('[data-watch]');
  for (var i = 0; i < buttons.length; ++i) {
    buttons[i].addEventListener('click', function (event) {
      press(event.currentTarget.getAttribute('data-watch'));
      backToPicture();
    });
  }
  share.addEventListener('click', function () {
    shareMoment();
    backToPicture();
  });
  // Dragging seeks as it goes; the program takes the last place it was dragged to.
  scrub.addEventListener('pointerdown', function () { dragging = true; });
  ['pointerup', 'pointercancel'].forEach(function (type) {
    scrub.addEventListener(type, function () { dragging = false; });
  });
  scrub.addEventListener('input', function () { press('scrub', +scrub.value); });
  scrub.addEventListener('change', function () {
    dragging = false;
    press('scrub', +scrub.value);
    backToPicture();
  });
  bar.addEventListener('contextmenu', function (event) { event.preventDefault(); });

  return { open: open, show: show, finish: finish };
})();
