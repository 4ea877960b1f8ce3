// Touch controls. On a touch screen the page shows buttons for Space, Escape, P and S, and between
// games for the title's C, J and I (their data-key names the key; the program marks the page's
// root element in-game while a game is on), and a swipe on the picture is a tap of the arrow key
// of its direction.
// They reach the game as the keyboard's own key events, sent where the keyboard's go, so that the
// page's keyboard turns them into the keys they stand for and a recording cannot tell them apart.
// A keyboard and a gamepad go on working beside them.
'use strict';
(function () {
  var swipeDistance = 12; // CSS pixels a finger travels on the picture before it is a swipe
  var codes = { // data-key or direction: KeyboardEvent.code
    space: 'Space', escape: 'Escape', p: 'KeyP', s: 'KeyS', c: 'KeyC', j: 'KeyJ', i: 'KeyI',
    left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp', down: 'ArrowDown'
  };
  var root = document.documentElement;

  // The key event the keyboard gives, on the canvas, which has the keys while nothing else on the
  // page has the focus.
  function key(type, name) {
    var canvas = document.getElementById('canvas');
    if (document.activeElement !== canvas) canvas.focus({ preventScroll: true });
    canvas.dispatchEvent(new KeyboardEvent(type, { code: codes[name], bubbles: true,
                                                   cancelable: true }));
  }

  // A button's key is down while a finger (or the mouse) is on it.
  function holdKey(button) {
    var name = button.getAttribute('data-key');
    var pointers = {};
    var count = 0;
    button.addEventListener('pointerdown', function (event) {
      event.preventDefault();
      if (pointers[event.pointerId]) return;
      pointers[event.pointerId] = true;
      if (count++ === 0) {
        button.classList.add('down');
        key('keydown', name);
      }
    });
    var lift = function (event) {
      if (!pointers[event.pointerId]) return;
      delete pointers[event.pointerId];
      if (--count === 0) {
        button.classList.remove('down');
        key('keyup', name);
      }
    };
    button.addEventListener('pointerup', lift);
    button.addEventListener('pointercancel', lift);
  }

  // Each finger on the picture taps the arrow key of the way it goes, once per change of way:
  // the game keeps the player going, and takes a turn asked early at the next junction.
  function steerBySwipes(picture) {
    var fingers = {}; // pointerId: where it last counted, and the way it went
    picture.addEventListener('pointerdown', function (event) {
      fingers[event.pointerId] = { x: event.clientX, y: event.clientY, way: null };
    });
    var follow = function (event) {
      var finger = fingers[event.pointerId];
      if (!finger) return;
      var dx = event.clientX - finger.x, dy = event.clientY - finger.y;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < swipeDistance) return;
      var way = Math.abs(dx) > Math.abs(dy) ? (dx < 0 ? 'left' : 'right')
                                            : (dy < 0 ? 'up' : 'down');
      finger.x = event.clientX;
      finger.y = event.clientY;
      if (way === finger.way) return;
      finger.way = way;
      key('keydown', way);
      key('keyup', way);
    };
    picture.addEventListener('pointermove', follow);
    picture.addEventListener('pointerup', function (event) {
      follow(event);
      delete fingers[event.pointerId];
    });
    picture.addEventListener('pointercancel', function (event) {
      delete fingers[event.pointerId];
    });
  }

  // In fullscreen the screen keeps the orientation the player started in, where it can.
  function keepOrientation() {
    var orientation = screen.orientation;
    if (!orientation || !orientation.lock) return;
    if (document.fullscreenElement) {
      orientation.lock(orientation.type).catch(function () {});
    } else if (orientation.unlock) {
      try { orientation.unlock(); } catch (e) { /* nothing was locked */ }
    }
  }

  function setUp() {
    var buttons = document.querySelectorAll('#touch [data-key]');
    for (var i = 0; i < buttons.length; ++i) holdKey(buttons[i]);
    steerBySwipes(document.getElementById('canvas'));
    document.getElementById('touch').addEventListener('contextmenu', function (event) {
      event.preventDefault();
    });
    document.addEventListener('fullscreenchange', keepOrientation);
  }

  function showTouchControls() {
    if (root.classList.contains('touch')) return;
    root.classList.add('touch');
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
    else setUp();
  }

  // A touch screen as the main pointer, or the first touch on any other screen.
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) showTouchControls();
  else window.addEventListener('touchstart', showTouchControls, { once: true, passive: true });
})();
