// The game's own stack in the page (session/travel/fiber_web.cpp): entering it from the host's frames
// and parking it, with Asyncify's unwinding and rewinding. A game is, at these byte offsets:
// Asyncify's header of its unwound frames (0: where they end, 4: where their room ends), then
// (8) its stack pointer and (12) whether it is parked; its frames' data follows (16).

var GloutoFiberLibrary = {
  $GloutoFiber: {
    hostStack: 0 // the host's stack pointer, while the game runs above it
  },

  // The page's yields come back here too: when Asyncify rewinds the host's frames after one, it
  // calls this again, rewinding, and the game's frames are rewound next from the yield's data.
  glouto_fiber_enter__deps: ['$GloutoFiber'],
  glouto_fiber_enter: function (game) {
    if (Asyncify.state === Asyncify.State.Normal) {
      GloutoFiber.hostStack = stackSave();
      stackRestore(HEAP32[game + 8 >> 2]);
      if (HEAP32[game + 12 >> 2]) {
        Asyncify.state = Asyncify.State.Rewinding;
        Asyncify.currData = game;
        Module['_asyncify_start_rewind'](game);
      }
    }
    Module['_glouto_fiber_run']();
    var unwinding = Asyncify.state === Asyncify.State.Unwinding;
    // A yield of the page: the host's frames unwind after the game's, into the same data.
    if (unwinding && Asyncify.currData !== game) return 0;
    if (unwinding) {
      Module['_asyncify_stop_unwind']();
      Asyncify.state = Asyncify.State.Normal;
      Asyncify.currData = null;
      HEAP32[game + 8 >> 2] = stackSave();
    }
    HEAP32[game + 12 >> 2] = unwinding ? 1 : 0;
    stackRestore(GloutoFiber.hostStack);
    return unwinding ? 1 : 0;
  },

  glouto_fiber_park: function (game) {
    if (Asyncify.state === Asyncify.State.Normal) {
      HEAP32[game >> 2] = game + 16;
      Asyncify.state = Asyncify.State.Unwinding;
      Asyncify.currData = game;
      Module['_asyncify_start_unwind'](game);
    } else { // entered again: the game's frames are rewound
      Asyncify.state = Asyncify.State.Normal;
      Module['_asyncify_stop_rewind']();
      Asyncify.currData = null;
    }
  }
};

mergeInto(LibraryManager.library, GloutoFiberLibrary);
