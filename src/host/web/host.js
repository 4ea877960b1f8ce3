// The page side of the browser back end (host.h): the canvas, the keys by physical position, the
// Gamepad API, Web Audio and the program's turns on the page's event loop.

var GloutoHostLibrary = {
  $GloutoHost: {
    // KeyboardEvent.code: the key's name in input scripts. The PC gives each name its
    // scan code; a name it does not know is dropped there. Backspace, F5 and F9 have names for
    // scripts, but the page keeps the keys themselves for time travel (travelCodes).
    keyNames: (function () {
      var names = {
        Escape: 'escape', Space: 'space', Enter: 'enter', Tab: 'tab', Backspace: 'backspace',
        ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down',
        Comma: 'comma', Period: 'period', Slash: 'slash', Semicolon: 'semicolon',
        Minus: 'minus', Equal: 'equals', Quote: 'apostrophe', Backquote: 'backquote',
        BracketLeft: 'leftbracket', BracketRight: 'rightbracket', Backslash: 'backslash',
        ShiftLeft: 'lshift', ShiftRight: 'rshift', ControlLeft: 'lctrl', ControlRight: 'rctrl',
        AltLeft: 'lalt', AltRight: 'ralt', MetaLeft: 'lgui', MetaRight: 'rgui',
        ContextMenu: 'menu', CapsLock: 'capslock', NumLock: 'numlock', ScrollLock: 'scrolllock',
        Home: 'home', End: 'end', PageUp: 'pageup', PageDown: 'pagedown', Insert: 'insert',
        Delete: 'delete', NumpadDecimal: 'kpperiod', NumpadAdd: 'kpplus',
        NumpadSubtract: 'kpminus', NumpadMultiply: 'kpmultiply', NumpadDivide: 'kpdivide',
        NumpadEnter: 'kpenter'
      };
      var i;
      for (i = 0; i < 26; ++i) {
        var letter = String.fromCharCode(97 + i);
        names['Key' + letter.toUpperCase()] = letter;
      }
      for (i = 0; i < 10; ++i) {
        names['Digit' + i] = '' + i;
        names['Numpad' + i] = 'kp' + i;
      }
      for (i = 1; i <= 10; ++i) names['F' + i] = 'f' + i;
      return names;
    })(),
    keys: [],    // [kind, name]: 1 down, 2 up, oldest first
    held: {},    // code: name of the keys down now
    opened: false,
    shown: false,
    gamepads: false, // a controller has been seen
    inbox: 0,        // the program's WebInbox (host.h), told of every change
    context: null,
    imageData: null,
    yielding: null,
    channel: null,
    audio: null, // {context, output, send} once the first gesture started it
    maxQueued: 0,
    // The keys of time travel, which never reach the game: Backspace held, F5 and F9 pressed.
    travel: { rewinding: false, saves: 0, loads: 0 },
    travelCodes: { Backspace: 1, F5: 1, F9: 1 },
    // The page's settings panel (settings.js): while it is open the game waits and every key is
    // the panel's.
    panelOpen: false,
    padMuted: {}, // the pad's buttons held as the panel closed: the panel's, until let go
    messageTimer: 0,
    message: null, // the title of the message shown now
    status: '',    // the title's lasting part after the name
    done: false,   // the program has left: the page's title is the page's
    // Watching a replay, the viewer's keys (by the character they give, else by place) are the
    // page's, bound as the window's key table says (host/window_keys.h, through
    // glouto_web_bind_watch_key): watchKeys holds their names in host::window::WatchKey's order.
    watching: false,
    watchCodes: {},      // KeyboardEvent.code: the key's name
    watchCharacters: {}, // KeyboardEvent.key: the key's name
    watchRepeats: {},    // the names of the keys that repeat when held
    watchKeys: [],
    watchPresses: [], // [1 + index in watchKeys, retrace], oldest first

    // Whether the keys are the game's: the canvas or nothing else on the page has the focus.
    gameHasFocus: function () {
      var active = document.activeElement;
      return !active || active === document.body || active === Module['canvas'];
    },

    releaseHeld: function () {
      for (var code in GloutoHost.held) GloutoHost.keys.push([2, GloutoHost.held[code]]);
      GloutoHost.held = {};
      GloutoHost.travel.rewinding = false;
    },

    travelKey: function (event, down) {
      var travel = GloutoHost.travel;
      if (event.code === 'Backspace') travel.rewinding = down;
      if (!down || event.repeat) return;
      if (event.code === 'F5') ++travel.saves;
      if (event.code === 'F9') ++travel.loads;
    },

    tellInbox: function () {
      var at = GloutoHost.inbox >> 2, travel = GloutoHost.travel;
      if (!at) return;
      HEAP32[at] = GloutoHost.keys.length > 0 || GloutoHost.gamepads ? 1 : 0;
      HEAP32[at + 1] = travel.rewinding || travel.saves > 0 || travel.loads > 0 ? 1 : 0;
      HEAP32[at + 2] = GloutoHost.panelOpen ? 1 : 0;
    },

    // One player setting of the running program, by its name as the settings file writes it:
    // its value, or with `value` sets it and says why not ('' when it took it).
    setting: function (name, value) {
      return withStackSave(function () {
        var at = allocateUTF8OnStack(name);
        var said = value === undefined ? Module['_glouto_web_setting'](at)
          : Module['_glouto_web_set_setting'](at, allocateUTF8OnStack(value));
        return UTF8ToString(said);
      });
    },

    // Opens or closes the settings panel: the keys held go up for the game as it opens.
    setPanel: function (open) {
      open = !!open;
      if (open === GloutoHost.panelOpen) return;
      GloutoHost.panelOpen = open;
      if (open) GloutoHost.releaseHeld();
      GloutoHost.padMuted = {};
      var pads = !open && GloutoHost.gamepads ? navigator.getGamepads() : [];
      for (var i = 0; i < pads.length; ++i) {
        if (!pads[i]) continue;
        pads[i].buttons.forEach(function (b, place) {
          if (b.pressed) GloutoHost.padMuted[place] = true;
        });
      }
      GloutoHost.tellInbox();
    },

    // A handler of the page's events that may queue keys or change the travel keys.
    telling: function (handler) {
      return function (event) {
        handler(event);
        GloutoHost.tellInbox();
      };
    },

    lastingTitle: function () {
      return GloutoHost.status ? 'GLOUTO - ' + GloutoHost.status : 'GLOUTO';
    },

    // A press of the viewer's: a key, a button, or the scrub bar at `retrace`. The scrub bar's
    // presses in a row are one: where it stands last.
    watchPress: function (key, retrace) {
      var index = GloutoHost.watchKeys.indexOf(key);
      if (!GloutoHost.watching || index < 0) return;
      var presses = GloutoHost.watchPresses, last = presses[presses.length - 1];
      if (key === 'scrub' && last && last[0] === index + 1) {
        last[1] = retrace;
        return;
      }
      presses.push([index + 1, key === 'scrub' ? retrace : 0]);
    },

    watchKeyOf: function (event) {
      return GloutoHost.watchCharacters[event.key] || GloutoHost.watchCodes[event.code];
    },

    onKey: function (event) {
      var down = event.type === 'keydown';
      var panel = Module['gloutoSettingsKey'];
      if (panel && (GloutoHost.panelOpen || (event.code === 'F1' && GloutoHost.gameHasFocus()))) {
        event.preventDefault(); // F1 would open the browser's help
        event.stopPropagation();
        if (down) panel(event, GloutoHost.keyNames[event.code]);
        return;
      }
      if (!GloutoHost.gameHasFocus()) return;
      GloutoHost.startAudio();
      if (down && (event.code === 'F11' || (event.code === 'Enter' && event.altKey))) {
        event.preventDefault();
        if (Module['gloutoToggleFullscreen']) Module['gloutoToggleFullscreen']();
        return;
      }
      if (event.code === 'F12') {
        event.preventDefault();
        if (down && !event.repeat && Module['gloutoScreenshot']) Module['gloutoScreenshot']();
        return;
      }
      if (event.code in GloutoHost.travelCodes) {
        event.preventDefault(); // F5 would reload the page
        GloutoHost.travelKey(event, down);
        return;
      }
      var watchKey = GloutoHost.watching && GloutoHost.watchKeyOf(event);
      if (watchKey) {
        event.preventDefault(); // Space and the page keys would scroll the page
        if (down && (!event.repeat || watchKey in GloutoHost.watchRepeats))
          GloutoHost.watchPress(watchKey, 0);
        return;
      }
      var name = GloutoHost.keyNames[event.code];
      if (name === undefined) return;
      event.preventDefault();
      if (down) {
        GloutoHost.held[event.code] = name;
      } else {
        if (!(event.code in GloutoHost.held)) return;
        delete GloutoHost.held[event.code];
      }
      GloutoHost.keys.push([down ? 1 : 2, name]);
    },

    // The card's blocks, as they start to play, into a short queue that the audio thread
    // empties at 8000 samples a second.
    workletSource:
      'class GloutoCard extends AudioWorkletProcessor {' +
      '  constructor(options) {' +
      '    super(); this.blocks = []; this.at = 0; this.waiting = 0;' +
      '    this.maxQueued = options.processorOptions.maxQueued;' +
      '    this.port.onmessage = (e) => {' +
      '      if (this.waiting > this.maxQueued) { this.blocks = []; this.at = 0; this.waiting = 0; }' +
      '      this.blocks.push(e.data); this.waiting += e.data.length;' +
      '    };' +
      '  }' +
      '  process(inputs, outputs) {' +
      '    const out = outputs[0][0];' +
      '    for (let i = 0; i < out.length; ++i) {' +
      '      if (this.blocks.length === 0) { out[i] = 0; continue; }' +
      '      const block = this.blocks[0]; out[i] = block[this.at++]; --this.waiting;' +
      '      if (this.at === block.length) { this.blocks.shift(); this.at = 0; }' +
      '    }' +
      '    return true;' +
      '  }' +
      '}' +
      'registerProcessor("glouto-card", GloutoCard);',

    // Where AudioWorklet is missing: a ScriptProcessor on the page's thread, same queue.
    startScriptProcessor: function (audio) {
      var processor = audio.context.createScriptProcessor(256, 0, 1);
      audio.blocks = [];
      audio.at = 0;
      audio.waiting = 0;
      processor.onaudioprocess = function (e) {
        var out = e.outputBuffer.getChannelData(0);
        for (var i = 0; i < out.length; ++i) {
          if (audio.blocks.length === 0) { out[i] = 0; continue; }
          var block = audio.blocks[0];
          out[i] = block[audio.at++];
          --audio.waiting;
          if (audio.at === block.length) { audio.blocks.shift(); audio.at = 0; }
        }
      };
      processor.connect(audio.output);
      audio.send = function (block) {
        if (audio.waiting > GloutoHost.maxQueued) { audio.blocks = []; audio.at = 0; audio.waiting = 0; }
        audio.blocks.push(block);
        audio.waiting += block.length;
      };
    },

    // Browsers let sound start only from a key, a click or a tap: a context made before one
    // waits, and the next one resumes it.
    startAudio: function () {
      if (GloutoHost.audio) {
        if (GloutoHost.audio.context.state === 'suspended') GloutoHost.audio.context.resume();
        return;
      }
      if (!GloutoHost.opened || GloutoHost.maxQueued === 0) return;
      var Context = window.AudioContext || window.webkitAudioContext;
      var context;
      try {
        context = new Context({ sampleRate: 8000 });
      } catch (e) {
        console.warn('glouto: no sound: ' + e);
        GloutoHost.maxQueued = 0;
        return;
      }
      // Everything the card plays goes through `output`, which the page may also record.
      var audio = { context: context, output: context.createGain(), send: null };
      audio.output.connect(context.destination);
      GloutoHost.audio = audio;
      if (Module['gloutoSoundOutput']) Module['gloutoSoundOutput'](audio.output);
      if (context.audioWorklet && window.AudioWorkletNode) {
        var url = URL.createObjectURL(new Blob([GloutoHost.workletSource],
                                               { type: 'application/javascript' }));
        context.audioWorklet.addModule(url).then(function () {
          var node = new AudioWorkletNode(context, 'glouto-card', {
            numberOfInputs: 0, outputChannelCount: [1],
            processorOptions: { maxQueued: GloutoHost.maxQueued }
          });
          node.connect(audio.output);
          audio.send = function (block) { node.port.postMessage(block, [block.buffer]); };
        }, function () { GloutoHost.startScriptProcessor(audio); });
      } else {
        GloutoHost.startScriptProcessor(audio);
      }
      context.resume();
    }
  },

  $GloutoHost__deps: ['$withStackSave'],
  glouto_web_open__deps: ['$GloutoHost'],
  glouto_web_open: function (inbox) {
    GloutoHost.inbox = inbox;
    Module['gloutoSetPanel'] = GloutoHost.setPanel;
    Module['gloutoSetting'] = GloutoHost.setting;
    Module['gloutoKeyNames'] = GloutoHost.keyNames;
    GloutoHost.tellInbox();
    if (GloutoHost.opened) return;
    GloutoHost.opened = true;
    var canvas = Module['canvas'];
    GloutoHost.context = canvas.getContext('2d', { alpha: false });
    GloutoHost.imageData = GloutoHost.context.createImageData(320, 200);
    canvas.addEventListener('contextrestored', function () {
      GloutoHost.context.putImageData(GloutoHost.imageData, 0, 0);
    });
    var onKey = GloutoHost.telling(GloutoHost.onKey);
    var releaseHeld = GloutoHost.telling(GloutoHost.releaseHeld);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    window.addEventListener('blur', releaseHeld);
    canvas.addEventListener('blur', releaseHeld);
    canvas.addEventListener('pointerdown', function () {
      canvas.focus();
      GloutoHost.startAudio();
    });
    // A tap or a click anywhere on the page, before the page's own handlers see it.
    ['pointerup', 'touchend', 'click'].forEach(function (type) {
      window.addEventListener(type, GloutoHost.startAudio, true);
    });
    window.addEventListener('gamepadconnected', function () {
      GloutoHost.gamepads = !!navigator.getGamepads;
      GloutoHost.tellInbox();
    });
    GloutoHost.channel = new MessageChannel();
    GloutoHost.channel.port1.onmessage = function () {
      var wakeUp = GloutoHost.yielding;
      GloutoHost.yielding = null;
      if (wakeUp) wakeUp();
    };
  },

  glouto_web_now: function () {
    return performance.now();
  },

  glouto_web_fast: function () {
    return Module['gloutoFast'] ? 1 : 0;
  },

  // Until the page's next animation frame, or the retrace's time if that comes first: a
  // browser running on virtual time (headless tools taking a screenshot) gives no animation
  // frames while its time runs, only timers. A hidden page waits for its animation frames
  // alone, and has none: the game stands still there.
  glouto_web_next_frame__deps: ['$GloutoHost'],
  glouto_web_next_frame: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var frame = 0, timer = 0;
      var wake = function () {
        cancelAnimationFrame(frame);
        clearTimeout(timer);
        wakeUp();
      };
      frame = requestAnimationFrame(wake);
      if (!document.hidden) timer = setTimeout(wake, ms);
    });
  },

  glouto_web_yield__deps: ['$GloutoHost'],
  glouto_web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      GloutoHost.yielding = wakeUp;
      GloutoHost.channel.port2.postMessage(0);
    });
  },

  // Only the rows that changed go to the canvas; `imageData` keeps the whole picture, which a
  // canvas that lost its contents (a 2D context lost and restored) gets again whole.
  glouto_web_show__deps: ['$GloutoHost'],
  glouto_web_show: function (rgba, first, end) {
    var row = 320 * 4;
    GloutoHost.imageData.data.set(HEAPU8.subarray(rgba + first * row, rgba + end * row),
                                  first * row);
    GloutoHost.context.putImageData(GloutoHost.imageData, 0, 0, 0, first, 320, end - first);
    if (!GloutoHost.shown) {
      GloutoHost.shown = true;
      performance.mark('glouto-first-picture'); // for the benchmark
    }
  },

  glouto_web_next_key__deps: ['$GloutoHost'],
  glouto_web_next_key: function (name, size) {
    var key = GloutoHost.keys.shift();
    GloutoHost.tellInbox();
    if (key === undefined) return 0;
    stringToUTF8(key[1], name, size);
    return key[0];
  },

  // The first controller: left stick, D-pad and south button, Start, Back and Y. Browsers show
  // controllers only once one has been used on the page: until then nothing is asked.
  glouto_web_gamepad__deps: ['$GloutoHost'],
  glouto_web_gamepad: function (pad) {
    if (!GloutoHost.gamepads) return 0;
    var pads = navigator.getGamepads();
    var gamepad = null;
    for (var i = 0; i < pads.length && !gamepad; ++i) {
      if (pads[i] && pads[i].connected) gamepad = pads[i];
    }
    if (!gamepad) return 0;
    var axis = function (n) {
      var v = gamepad.axes.length > n ? gamepad.axes[n] : 0;
      return Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
    };
    var button = function (n) {
      var pressed = gamepad.buttons.length > n && gamepad.buttons[n].pressed;
      if (!pressed) delete GloutoHost.padMuted[n];
      return pressed && !GloutoHost.padMuted[n] ? 1 : 0;
    };
    var standard = gamepad.mapping === 'standard';
    // Each of host::PadButton's buttons held, a bit each, by its place in the standard mapping
    // (without it, the first button alone, as A).
    var places = standard ? [0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5] : [0];
    var held = 0;
    for (var b = 0; b < places.length; ++b) held |= button(places[b]) << b;
    var words = [axis(0), axis(1), standard ? button(14) : 0, standard ? button(15) : 0,
                 standard ? button(12) : 0, standard ? button(13) : 0, button(0),
                 standard ? button(9) : 0, standard ? button(8) : 0, standard ? button(3) : 0,
                 held];
    for (var w = 0; w < words.length; ++w) HEAP32[(pad >> 2) + w] = words[w];
    return 1;
  },

  glouto_web_take_travel_keys__deps: ['$GloutoHost'],
  glouto_web_take_travel_keys: function (keys) {
    var travel = GloutoHost.travel;
    HEAP32[keys >> 2] = travel.rewinding ? 1 : 0;
    HEAP32[(keys >> 2) + 1] = travel.saves;
    HEAP32[(keys >> 2) + 2] = travel.loads;
    travel.saves = travel.loads = 0;
    GloutoHost.tellInbox();
  },

  // The message stays two seconds, as in the window's title, then the lasting title as it is
  // then; a title the page set meanwhile (the run's end) stays.
  glouto_web_show_message__deps: ['$GloutoHost'],
  glouto_web_show_message: function (text) {
    var shown = GloutoHost.message = document.title = 'GLOUTO - ' + UTF8ToString(text);
    clearTimeout(GloutoHost.messageTimer);
    GloutoHost.messageTimer = setTimeout(function () {
      GloutoHost.message = null;
      if (document.title === shown) document.title = GloutoHost.lastingTitle();
    }, 2000);
  },

  glouto_web_set_status__deps: ['$GloutoHost'],
  glouto_web_set_status: function (text) {
    GloutoHost.status = UTF8ToString(text);
    if (!GloutoHost.done && GloutoHost.message === null)
      document.title = GloutoHost.lastingTitle();
  },

  glouto_web_show_in_game: function (on) {
    document.documentElement.classList.toggle('in-game', !!on);
  },

  // The page's viewer bar is told where the replay stands (Module.gloutoWatch, null once the
  // player took over) and presses through Module.gloutoWatchPress(key, retrace).
  glouto_web_keep_watch_keys__deps: ['$GloutoHost'],
  glouto_web_keep_watch_keys: function (keep) {
    GloutoHost.watching = !!keep;
    GloutoHost.watchPresses = [];
    Module['gloutoWatchPress'] = GloutoHost.watchPress;
    if (!keep && Module['gloutoWatch']) Module['gloutoWatch'](null);
  },

  glouto_web_bind_watch_key__deps: ['$GloutoHost'],
  glouto_web_bind_watch_key: function (index, name, repeats, codes, characters) {
    var key = UTF8ToString(name);
    GloutoHost.watchKeys[index] = key;
    if (repeats) GloutoHost.watchRepeats[key] = 1;
    UTF8ToString(codes).split(' ').forEach(function (code) {
      if (code) GloutoHost.watchCodes[code] = key;
    });
    UTF8ToString(characters).split(' ').forEach(function (character) {
      if (character) GloutoHost.watchCharacters[character] = key;
    });
  },

  glouto_web_next_watch_press__deps: ['$GloutoHost'],
  glouto_web_next_watch_press: function (retrace) {
    var press = GloutoHost.watchPresses.shift();
    if (press === undefined) return 0;
    HEAPU32[retrace >> 2] = press[1];
    return press[0];
  },

  glouto_web_show_watch__deps: ['$GloutoHost'],
  glouto_web_show_watch: function (retrace, end, eighths, paused) {
    if (GloutoHost.watching && Module['gloutoWatch'])
      Module['gloutoWatch']({ retrace: retrace >>> 0, end: end >>> 0, eighths: eighths,
                              paused: !!paused });
  },

  glouto_web_audio_open__deps: ['$GloutoHost'],
  glouto_web_audio_open: function (maxQueued) {
    // A page without Web Audio plays into nothing: the card answers all the same, so the game
    // takes the same course in every browser.
    GloutoHost.maxQueued = (window.AudioContext || window.webkitAudioContext) ? maxQueued : 0;
    return 1;
  },

  glouto_web_audio_queue__deps: ['$GloutoHost'],
  glouto_web_audio_queue: function (samples, count) {
    var audio = GloutoHost.audio;
    if (!audio || !audio.send) return; // not started yet: the card plays into nothing
    var block = new Float32Array(count);
    for (var i = 0; i < count; ++i) block[i] = (HEAPU8[samples + i] - 128) / 128;
    audio.send(block);
  },

  glouto_web_audio_close__deps: ['$GloutoHost'],
  glouto_web_audio_close: function () {
    if (GloutoHost.audio) GloutoHost.audio.context.close();
    GloutoHost.audio = null;
    GloutoHost.maxQueued = 0;
  },

  glouto_web_done__deps: ['$TTY', '$FS', '$GloutoHost'],
  glouto_web_done: function (status) {
    GloutoHost.done = true;
    GloutoHost.watching = false;
    // The farewell has no line end of its own: show what waits on the console.
    var out = FS.streams[1];
    if (out && out.tty) TTY.stream_ops.flush(out);
    if (Module['gloutoDone']) Module['gloutoDone'](status);
  }
};

mergeInto(LibraryManager.library, GloutoHostLibrary);
