// The page's settings panel: the Settings button or F1 opens it over the paused game (the
// program waits while it is open, host.js), with the keys, the pad's buttons, the volume, the
// colours and the speed. The keyboard alone, the mouse, touch or a pad work it. Each change goes
// through the program's own parser of the settings file's lines (glouto_web_set_setting), takes
// effect at once and is kept in the browser's storage as that line, the other lines kept.
'use strict';
(function () {
  var storageKey = 'glouto.settings';
  var lines = [ // label, setting, kind
    ['HAUT', 'key.up', 'key'], ['BAS', 'key.down', 'key'], ['GAUCHE', 'key.left', 'key'],
    ['DROITE', 'key.right', 'key'], ['PAUSE', 'key.pause', 'key'], ['SON', 'key.sound', 'key'],
    ['ESPACE', 'key.space', 'key'], ['ECHAP', 'key.escape', 'key'],
    ['MANETTE TIR', 'pad.fire', 'pad'], ['MANETTE ESPACE', 'pad.start', 'pad'],
    ['MANETTE ECHAP', 'pad.back', 'pad'], ['MANETTE J', 'pad.joystick', 'pad'],
    ['VOLUME', 'volume', 'volume'], ['COULEURS', 'palette', 'palette'],
    ['VITESSE', 'speed', 'speed']
  ];
  var palettes = ['game', 'deuteranopia', 'protanopia', 'tritanopia', 'contrast'];
  var paletteLabels = ['JEU', 'DEUTERANOPIE', 'PROTANOPIE', 'TRITANOPIE', 'CONTRASTE'];
  var speeds = ['100', '75', '50']; // right goes slower
  var volumeStep = 10, fullVolume = 100;
  // host::PadButton's names, and each one's place in the Gamepad API's standard mapping.
  var padButtons = ['a', 'b', 'x', 'y', 'back', 'guide', 'start', 'leftstick', 'rightstick',
                    'leftshoulder', 'rightshoulder'];
  var padPlaces = [0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5];
  // The standard mapping's buttons that work the panel: the D-pad, A chooses, B closes.
  var padMoves = { 12: 'up', 13: 'down', 14: 'left', 15: 'right', 0: 'choose', 1: 'back' };
  var words = {
    key: 'APPUYEZ SUR UNE TOUCHE', pad: 'APPUYEZ SUR UN BOUTON',
    kept: 'TOUCHE GARDEE PAR LA FENETRE', unknown: 'TOUCHE INCONNUE DU PC',
    taken: 'DEJA PRISE PAR ', help: 'ECHAP OU F1 POUR SORTIR'
  };

  var panel, rows = [], message, chosen = 0, waiting = false, padHeld = {};

  function program() {
    return window.Module && Module.gloutoSetPanel ? Module : null;
  }

  function value(setting) {
    return Module.gloutoSetting(setting);
  }

  function shown(line) {
    var v = value(line[1]);
    if (line[2] === 'palette') return paletteLabels[palettes.indexOf(v)] || v.toUpperCase();
    return v.toUpperCase();
  }

  // The storage's lines with `setting`'s line given `v`: the first one replaced, any other
  // dropped, the rest kept as they were.
  function keep(setting, v) {
    var text = null;
    try {
      text = localStorage.getItem(storageKey);
    } catch (e) {
      return; // a page without storage keeps the change for this run only
    }
    var line = setting + ' = ' + v, written = false;
    var kept = (text || '').split('\n').filter(function (l, i, all) {
      return l !== '' || i < all.length - 1;
    }).map(function (l) {
      var name = l.split('=')[0].trim();
      if (name !== setting) return l;
      if (written) return null;
      written = true;
      return line;
    }).filter(function (l) { return l !== null; });
    if (!written) kept.push(line);
    try {
      localStorage.setItem(storageKey, kept.join('\n') + '\n');
    } catch (e) { /* full: the change holds for this run */ }
  }

  // Why the program refused a value, in the panel's words.
  function refusal(problem) {
    var taken = /^is already (\S+)$/.exec(problem);
    if (taken) {
      var other = lines.filter(function (l) { return l[1] === taken[1]; })[0];
      return words.taken + (other ? other[0] : taken[1].toUpperCase());
    }
    if (problem === 'is kept by the window') return words.kept;
    if (problem === 'is not a key') return words.unknown;
    return problem.toUpperCase();
  }

  function change(setting, v) {
    var problem = Module.gloutoSetting(setting, v);
    if (problem === '') keep(setting, v);
    return problem;
  }

  function draw() {
    rows.forEach(function (row, i) {
      row.classList.toggle('chosen', i === chosen);
      row.classList.toggle('waiting', i === chosen && waiting);
      row.querySelector('.value').textContent = shown(lines[i]);
    });
  }

  function say(text) {
    message.textContent = text;
  }

  function step(by) {
    var line = lines[chosen], now = value(line[1]), next = null;
    if (line[2] === 'volume')
      next = String(Math.max(0, Math.min(fullVolume, +now + by * volumeStep)));
    if (line[2] === 'palette')
      next = palettes[(palettes.indexOf(now) + by + palettes.length) % palettes.length];
    if (line[2] === 'speed')
      next = speeds[Math.max(0, Math.min(speeds.length - 1, speeds.indexOf(now) + by))];
    if (line[2] === 'pad')
      next = padButtons[(padButtons.indexOf(now) + by + padButtons.length) % padButtons.length];
    if (line[2] === 'key' || next === null || next === now) return;
    var problem = change(line[1], next);
    say(problem ? refusal(problem) : '');
  }

  function move(m) {
    if (waiting) {
      if (m === 'back') {
        waiting = false;
        say('');
      }
      draw();
      return;
    }
    say('');
    var kind = lines[chosen][2];
    if (m === 'up') chosen = (chosen + lines.length - 1) % lines.length;
    if (m === 'down') chosen = (chosen + 1) % lines.length;
    if (m === 'left') step(-1);
    if (m === 'right') step(1);
    if (m === 'choose' && (kind === 'key' || kind === 'pad')) {
      waiting = true;
      say(words[kind]);
    } else if (m === 'choose') {
      step(1);
    }
    if (m === 'back') close();
    draw();
  }

  // The new key or button of the chosen line, by its name ('' for a key the PC has no name for).
  function assign(name) {
    waiting = false;
    var problem = name ? change(lines[chosen][1], name) : 'is not a key';
    say(problem ? refusal(problem) : '');
    draw();
  }

  var keyMoves = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
                   Enter: 'choose', NumpadEnter: 'choose', Space: 'choose', Escape: 'back' };

  // Every key while the panel is open (host.js hands them over, and F1 when it is shut).
  function onKey(event, name) {
    if (event.code === 'F1') {
      if (event.repeat) return;
      if (isOpen()) close();
      else open();
      return;
    }
    if (!isOpen() || (event.repeat && waiting)) return;
    if (waiting && lines[chosen][2] === 'key' && event.code !== 'Escape') {
      assign(name || '');
      return;
    }
    if (event.code in keyMoves) move(keyMoves[event.code]);
  }

  function pads() {
    var all = navigator.getGamepads ? navigator.getGamepads() : [];
    for (var i = 0; i < all.length; ++i) {
      if (all[i] && all[i].connected && all[i].mapping === 'standard') return all[i];
    }
    return null;
  }

  // The first pad, read at each of the page's animation frames while the panel is open: a
  // button newly down moves, or is the chosen pad line's new button.
  function readPad() {
    if (!isOpen()) return;
    var pad = pads(), now = {};
    if (pad) {
      pad.buttons.forEach(function (b, place) { if (b.pressed) now[place] = true; });
      for (var place in now) {
        if (padHeld[place]) continue;
        var button = padPlaces.indexOf(+place);
        if (waiting && lines[chosen][2] === 'pad' && button >= 0) assign(padButtons[button]);
        else if (padMoves[place]) move(padMoves[place]);
      }
    }
    padHeld = now;
    requestAnimationFrame(readPad);
  }

  function isOpen() {
    return !!panel && !panel.hidden;
  }

  function open() {
    var m = program();
    if (!m || isOpen()) return;
    m.gloutoSetPanel(true);
    waiting = false;
    say(words.help);
    panel.hidden = false;
    draw();
    padHeld = {};
    var pad = pads(); // buttons held as it opens are not presses
    if (pad) pad.buttons.forEach(function (b, place) { if (b.pressed) padHeld[place] = true; });
    requestAnimationFrame(readPad);
    panel.focus({ preventScroll: true });
  }

  function close() {
    if (!isOpen()) return;
    panel.hidden = true;
    waiting = false;
    Module.gloutoSetPanel(false);
    document.getElementById('canvas').focus({ preventScroll: true });
  }

  function button(text, title, act) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.title = title;
    b.addEventListener('click', function (event) {
      event.stopPropagation();
      act();
    });
    return b;
  }

  function build() {
    panel = document.getElementById('settings-panel');
    var list = panel.querySelector('ol');
    lines.forEach(function (line, i) {
      var row = document.createElement('li');
      row.dataset.setting = line[1];
      var label = document.createElement('span');
      label.className = 'label';
      label.textContent = line[0];
      var v = document.createElement('span');
      v.className = 'value';
      var choose = function () {
        chosen = i;
        waiting = false;
        move('choose');
      };
      row.appendChild(label);
      if (line[2] === 'key') {
        row.appendChild(v);
        row.addEventListener('click', choose);
      } else {
        var pick = function (by) { return function () { chosen = i; waiting = false; move(by); }; };
        row.appendChild(button('<', 'Moins', pick('left')));
        row.appendChild(v);
        row.appendChild(button('>', 'Plus', pick('right')));
        if (line[2] === 'pad') v.addEventListener('click', choose);
      }
      list.appendChild(row);
      rows.push(row);
    });
    message = panel.querySelector('.message');
    panel.querySelector('.close').addEventListener('click', close);
    document.getElementById('settings').addEventListener('click', function () {
      if (isOpen()) close();
      else open();
    });
    window.Module = window.Module || {};
    Module.gloutoSettingsKey = onKey;
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', build);
  else build();
})();
