// The page's scores: the ten best games played in this browser (kept in its storage, each the
// recording of its run up to its GAME OVER), and, when the page comes from a glouto-board, the
// board's best games, each watchable, with "Submit this game" after a GAME OVER. On a static
// host without the board its panel stays hidden. The Scores button opens them over the page (a
// GAME OVER never does: the picture stays in sight; the button then shows that there is a game
// to submit). Everything a player typed is shown as text.
'use strict';
window.GloutoBoard = (function () {
  var storageKey = 'glouto.kept';
  var keptLimit = 10;
  var retracesPerSecond = 70;
  var boardTop = '/api/top?n=10';
  var queuedPollMs = 1000; // how often a queued submission's verdict is asked for
  var lastGame = null; // the game of the last GAME OVER, offered to the board
  var boardUp = false;
  var ui = null;

  function element(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // 23015 retraces as "5:28".
  function length(frames) {
    var s = Math.floor(frames / retracesPerSecond);
    var m = Math.floor(s / 60);
    s %= 60;
    if (m >= 60) return Math.floor(m / 60) + ':' + pad(m % 60) + ':' + pad(s);
    return m + ':' + pad(s);
  }

  function pad(n) { return (n < 10 ? '0' : '') + n; }

  function shownDate(iso) {
    var d = new Date(iso);
    return isNaN(d) ? '' : d.toLocaleString();
  }

  function readKept() {
    try {
      var list = JSON.parse(localStorage.getItem(storageKey) || '[]');
      return Array.isArray(list) ? list.filter(function (g) {
        return g && typeof g.score === 'number' && typeof g.recording === 'string';
      }) : [];
    } catch (e) {
      return [];
    }
  }

  // Best first; between equal scores the game kept first.
  function ranked(list) {
    return list.slice().sort(function (a, b) {
      return b.score - a.score || (a.date < b.date ? -1 : a.date > b.date ? 1 : 0);
    });
  }

  function saveFile(text, name) {
    var link = element('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 1000);
  }

  function row(table, cells) {
    var tr = element('tr');
    cells.forEach(function (cell) {
      var td = element('td');
      if (typeof cell === 'string') td.textContent = cell;
      else td.appendChild(cell);
      tr.appendChild(td);
    });
    table.appendChild(tr);
  }

  function heading(table, names) {
    var tr = element('tr');
    names.forEach(function (n) { tr.appendChild(element('th', '', n)); });
    table.appendChild(tr);
  }

  function assistedMark(assisted) {
    return assisted ? element('span', 'assisted', 'assisted') : '';
  }

  function showKept() {
    var list = ranked(readKept());
    var table = ui.kept;
    table.textContent = '';
    ui.keptBox.hidden = list.length === 0;
    heading(table, ['', 'score', 'level', 'date', 'length', '', '']);
    list.forEach(function (g, i) {
      var save = element('a', '', 'save');
      save.href = '#';
      save.addEventListener('click', function (event) {
        event.preventDefault();
        saveFile(g.recording, 'glouto-kept-' + g.score + '.txt');
      });
      row(table, [String(i + 1), String(g.score), String(g.level), shownDate(g.date),
                  length(g.end - g.start), assistedMark(g.assisted), save]);
    });
  }

  function showBoard(games) {
    var table = ui.top;
    table.textContent = '';
    heading(table, ['', 'name', 'score', 'level', 'date', 'length', '', '']);
    games.forEach(function (g) {
      var watch = element('a', 'watch', 'watch');
      watch.href = location.pathname + '?play=' + encodeURIComponent('/api/games/' + g.id);
      row(table, [String(g.rank), String(g.name), String(g.score), String(g.level),
                  shownDate(g.date), length(g.frames), assistedMark(g.assisted), watch]);
    });
    if (games.length === 0) row(table, ['', 'no game yet', '', '', '', '', '', '']);
  }

  function refreshBoard() {
    return fetch(boardTop, { cache: 'no-store' }).then(function (response) {
      if (!response.ok) throw new Error('no board');
      return response.json();
    }).then(function (games) {
      if (!Array.isArray(games)) throw new Error('no board');
      boardUp = true;
      ui.boardBox.hidden = false;
      showBoard(games);
      showSubmit();
    }, function () {
      boardUp = false;
      ui.boardBox.hidden = true;
    });
  }

  function showSubmit() {
    ui.submit.hidden = !(boardUp && lastGame);
    ui.toggle.classList.toggle('news', !ui.submit.hidden);
    if (lastGame) ui.lastScore.textContent = String(lastGame.score);
  }

  // A board of several machines may answer 202, the submission queued: its verdict comes later,
  // at its Location, as the answer the board would have given.
  function verdictOf(response) {
    if (response.status !== 202) return Promise.resolve(response);
    var location = response.headers.get('Location');
    return new Promise(function (resolve) { setTimeout(resolve, queuedPollMs); }).then(function () {
      return fetch(location, { cache: 'no-store' });
    }).then(function (next) {
      if (!next.ok) return next;
      return next.clone().json().then(function (answer) {
        return answer.status === 'queued' ? verdictOf(response) : next;
      });
    });
  }

  function submit(event) {
    event.preventDefault();
    if (!lastGame) return;
    var name = ui.name.value;
    var game = lastGame;
    ui.said.textContent = 'verifying...';
    fetch('/api/games?name=' + encodeURIComponent(name), {
      method: 'POST', body: game.recording, headers: { 'Content-Type': 'text/plain' }
    }).then(verdictOf).then(function (response) {
      return response.json().then(function (answer) {
        if (!response.ok) throw new Error(answer.error || String(response.status));
        if (lastGame === game) lastGame = null;
        ui.said.textContent = (response.status === 201 ? 'Verified and kept: ' : 'Already on the board: ') +
            answer.score + ' points, level ' + answer.level + ', rank ' + answer.rank + '.';
        return refreshBoard();
      });
    }).catch(function (e) {
      ui.said.textContent = 'Not kept: ' + e.message;
    }).then(function () {
      showSubmit();
      var canvas = document.getElementById('canvas');
      if (canvas) canvas.focus();
    });
  }

  function build() {
    // Its own style, brought in by itself: a style sheet in the page's head would hold up the
    // page's script until it came.
    var style = element('link');
    style.rel = 'stylesheet';
    style.href = 'board.css';
    document.head.appendChild(style);
    var box = element('section', '', undefined);
    box.id = 'scores';
    ui = { box: box };
    ui.keptBox = element('div', 'panel');
    ui.keptBox.id = 'kept';
    ui.keptBox.appendChild(element('h2', '', 'Your best games (kept in this browser)'));
    ui.kept = element('table');
    ui.keptBox.appendChild(ui.kept);
    ui.boardBox = element('div', 'panel');
    ui.boardBox.id = 'board';
    ui.boardBox.hidden = true;
    ui.boardBox.appendChild(element('h2', '', 'Score board'));
    ui.top = element('table');
    ui.top.id = 'board-top';
    ui.boardBox.appendChild(ui.top);
    ui.boardBox.appendChild(element('p', 'honesty',
        'Every game here was replayed by the board from its recording: these inputs give this ' +
        'score, and anyone can watch them. Whether a person played them live is not something ' +
        'a recording can show. A game marked assisted used rewind or a saved state.'));
    ui.submit = element('form');
    ui.submit.id = 'submit';
    ui.submit.hidden = true;
    ui.submit.appendChild(document.createTextNode('Your last game: '));
    ui.lastScore = element('b');
    ui.submit.appendChild(ui.lastScore);
    ui.submit.appendChild(document.createTextNode(' points. '));
    ui.name = element('input');
    ui.name.id = 'name';
    ui.name.maxLength = 16;
    ui.name.placeholder = 'your name';
    ui.name.required = true;
    ui.name.autocomplete = 'nickname';
    ui.submit.appendChild(ui.name);
    var button = element('button', '', 'Submit this game');
    button.type = 'submit';
    ui.submit.appendChild(button);
    ui.submit.addEventListener('submit', submit);
    ui.boardBox.appendChild(ui.submit);
    ui.said = element('p', 'said');
    ui.said.id = 'said';
    ui.boardBox.appendChild(ui.said);
    var close = element('button', 'close', '\u00d7');
    close.type = 'button';
    close.title = 'Close';
    close.addEventListener('click', function () { openPanel(false); });
    box.appendChild(close);
    box.appendChild(ui.keptBox);
    box.appendChild(ui.boardBox);
    document.body.appendChild(box);
    // Beside the page's own buttons, the one that opens the panel over the page.
    ui.toggle = element('button', '', 'Scores');
    ui.toggle.id = 'scores-button';
    ui.toggle.type = 'button';
    ui.toggle.addEventListener('click', function () { openPanel(!ui.box.classList.contains('open')); });
    var save = document.getElementById('save');
    if (save) save.parentNode.appendChild(ui.toggle);
    showKept();
    refreshBoard();
  }

  // The keys go back to the game whenever the panel has had a click.
  function openPanel(open) {
    ui.box.classList.toggle('open', open);
    var canvas = document.getElementById('canvas');
    if (canvas && !open) canvas.focus();
  }

  // A GAME OVER of the program: kept here when it is among the ten best, and offered to the
  // board. Whether it was kept.
  function gameOver(game) {
    game.date = new Date().toISOString();
    lastGame = game;
    var list = ranked(readKept());
    var kept = false;
    if (list.length < keptLimit || game.score > list[keptLimit - 1].score) {
      list = ranked(list.concat([game])).slice(0, keptLimit);
      try {
        localStorage.setItem(storageKey, JSON.stringify(list));
        kept = true;
      } catch (e) {
        if (ui) ui.said.textContent = 'This game is not kept: the browser\'s storage refused it.';
      }
    }
    if (ui) {
      showKept();
      showSubmit();
    }
    return kept;
  }

  function bestKept() {
    var list = ranked(readKept());
    return list.length ? list[0].score : 0;
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', build);
  else build();

  return { gameOver: gameOver, bestKept: bestKept, refresh: refreshBoard };
})();
