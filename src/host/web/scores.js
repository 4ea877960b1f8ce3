// The page side of the kept games (web/scores.h): the page's Module.gloutoBestKept and
// Module.gloutoGameOver, when the page has them (web/board.js gives them).

mergeInto(LibraryManager.library, {
  glouto_web_best_kept: function () {
    var best = Module['gloutoBestKept'] ? Number(Module['gloutoBestKept']()) : 0;
    return best >= 0 && best <= 4294967295 ? best >>> 0 : 0;
  },

  glouto_web_game_over: function (recording, score, level, start, end, assisted) {
    if (!Module['gloutoGameOver']) return 0;
    var game = {
      recording: UTF8ToString(recording), score: score >>> 0, level: level >>> 0,
      start: start >>> 0, end: end >>> 0, assisted: assisted !== 0
    };
    // The game goes on whatever the page makes of it.
    try {
      return Module['gloutoGameOver'](game) ? 1 : 0;
    } catch (e) {
      console.warn('glouto: the page could not take the game: ' + e);
      return 0;
    }
  }
});
