// The page: opens a file, has the worker list and decode it, shows its rows
// a screen at a time, filters them, jumps to tracks and saves.  The worker
// holds the text; the page asks it for the rows in view.

const $ = (id) => document.getElementById(id);
const app = $('app');
const fatalBox = $('fatal');
const fileInput = $('file');
const saveButton = $('save');
const saveShownButton = $('save-shown');
const textsSelect = $('texts');
const statusBox = $('status');
const tracksList = $('tracks');
const filterInput = $('filter');
const exactBox = $('exact');
const filterStatus = $('filter-status');
const prevButton = $('prev');
const nextButton = $('next');
const contextButton = $('context');
const backButton = $('back');
const viewport = $('viewport');
const spacer = $('spacer');
const rowsBox = $('rows');
const drop = $('drop');

const MAX_HEIGHT = 8_000_000; // px: taller content is scrolled in proportion

let worker = null;
let workerReady = false;
let workerFile = 0; // the file whose bytes the worker holds
let workerGen = 0; // a new one for each worker started: messages for an older one are dropped
let waiting = []; // [message, transfer] for the worker until it is ready
let outbox = Promise.resolve(); // the messages in order, a file's after its bytes are read
let file = null; // {blob, name, id, size}
let fileIds = 0;
let run = null; // the listing in progress or shown: {id, started, done, total, bits, ...}
let runs = 0;
let shown = null; // what the worker shows: {lines, listing, exit, tracks}
let status = null; // {kind, key, values}: the status line, kept to say again in another language

// What the rows show: 'all' the whole listing, 'matches' the filter's
// lines, 'context' the whole listing around a match.
let mode = 'all';
let found = null; // the filter's {needle, exact, lines: Uint32Array}
let filterGen = 0;
let selected = -1; // the selected match, an index into found.lines
let highlight = -1; // a listing line shown marked
let first = 0; // the first row shown (fractional)
let rowHeight = 20;
let gen = 0; // the rows' generation: a new one for each run, filter and mode
const cache = new Map(); // row index -> {line, parts}
const asked = new Set(); // the row windows asked for in this generation

// --- the worker --------------------------------------------------------------------

function post(msg, transfer, at) {
  if (at !== workerGen) return;
  if (workerReady) worker.postMessage(msg, transfer);
  else waiting.push([msg, transfer]);
}

function send(msg) {
  const at = workerGen;
  outbox = outbox.then(() => post(msg, [], at));
}

// A show with the file's bytes, read here and handed over (not copied) to
// the worker: every browser lets the page read a file it was given, but
// some (WebKit, opened from disk) refuse the worker a File object's bytes.
// A file that cannot be read ends its run with a message.
function sendWithFile(msg, f, runId) {
  const at = workerGen;
  outbox = outbox
    .then(() => f.blob.arrayBuffer())
    .then(
      (bytes) => {
        msg.file = bytes;
        post(msg, [bytes], at);
      },
      (e) => {
        if (at !== workerGen) return;
        workerFile = 0;
        if (run && run.id === runId && !run.done) {
          run.done = true;
          setStatus('error', 'read-failed', f.name, reason(e));
        }
      },
    );
}

function fatal(message) {
  fatalBox.textContent = message;
  fatalBox.hidden = false;
  app.hidden = true;
}

function reason(e) {
  return String((e && (e.message || e.name)) || e || 'unknown');
}

function startWorker() {
  workerReady = false;
  workerFile = 0;
  workerGen++;
  waiting = [];
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fatal(t('fatal-wasm'));
    return false;
  }
  try {
    const code = new Blob([$('worker-code').textContent], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(code));
  } catch (e) {
    fatal(t('fatal-worker', reason(e)));
    return false;
  }
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    if (!workerReady) fatal(t('fatal-worker', event.message || 'error'));
    else stopped(event.message || 'error');
  };
  const started = worker;
  setTimeout(() => {
    if (worker === started && !workerReady) fatal(t('fatal-module', 'no answer within 30 s'));
  }, 30_000);
  return true;
}

// The worker failed during a run: a new one takes the next.
function stopped(why) {
  worker.terminate();
  worker = null;
  if (run && !run.done) {
    run.done = true;
    setStatus('error', 'stopped', why);
  }
  startWorker();
}

function onWorkerMessage(msg) {
  switch (msg.type) {
    case 'ready':
      workerReady = true;
      for (const [m, transfer] of waiting) worker.postMessage(m, transfer);
      waiting = [];
      if (!run) setStatus('ready', 'ready');
      break;
    case 'failed':
      if (!workerReady) fatal(t('fatal-module', msg.message));
      else stopped(msg.message);
      break;
    case 'progress':
      if (run && msg.run === run.id && !run.done) setStatus('busy', 'busy', file.name, msg.lines);
      break;
    case 'shown':
      if (run && msg.run === run.id) finishRun(msg);
      break;
    case 'rows':
      if (msg.gen !== gen) break;
      for (const r of msg.rows) cache.set(r.index, r);
      scheduleRender();
      break;
    case 'found':
      if (msg.gen === filterGen) showFound(msg);
      break;
    case 'saved':
      download(msg.blob, saveName(msg.shown));
      break;
  }
}

// --- words -----------------------------------------------------------------------------

function setStatus(kind, key, ...values) {
  status = { kind, key, values };
  statusBox.className = `status ${kind}`;
  statusBox.dataset.state = kind;
  statusBox.textContent = t(key, ...values);
}

function applyLanguage(lang) {
  language = lang;
  numbers = new Intl.NumberFormat(lang);
  document.documentElement.lang = lang;
  document.title = file ? `${file.name} — trovink` : t('title');
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = t(e.dataset.text);
  for (const e of document.querySelectorAll('[data-placeholder]')) e.placeholder = t(e.dataset.placeholder);
  for (const e of document.querySelectorAll('[data-title]')) {
    e.title = t(e.dataset.title);
    e.setAttribute('aria-label', e.title);
  }
  for (const e of document.querySelectorAll('[data-label]')) e.setAttribute('aria-label', t(e.dataset.label));
  const help = $('help-text');
  help.replaceChildren(
    ...t('help').map((text) => {
      const p = document.createElement('p');
      p.textContent = text;
      return p;
    }),
  );
  const other = lang === 'ja' ? 'en' : 'ja';
  const langButton = $('lang');
  langButton.textContent = t('lang');
  langButton.lang = other;
  langButton.title = t('lang-title');
  if (status) setStatus(status.kind, status.key, ...status.values);
  if (shown) showTracks();
  sayFilter();
}

$('lang').addEventListener('click', () => {
  const lang = language === 'ja' ? 'en' : 'ja';
  keepLanguage(lang);
  applyLanguage(lang);
});

// --- running the listing -------------------------------------------------------------

function choice(name) {
  return document.querySelector(`input[name="${name}"]:checked`).value;
}

function list() {
  if (!file) return;
  // A run still going is dropped with its worker.
  if (run && !run.done) {
    worker.terminate();
    worker = null;
  }
  if (!worker && !startWorker()) return;
  const id = ++runs;
  run = {
    id,
    started: performance.now(),
    done: false,
    total: choice('time') === 'total',
    bits: Number(choice('program')),
    texts: Number(textsSelect.value),
    file,
  };
  shown = null;
  resetView();
  saveButton.disabled = saveShownButton.disabled = true;
  tracksList.replaceChildren();
  setStatus('busy', 'busy', file.name, 0);
  // The gutter holds the most lines the file can give: fewer than one a
  // byte, a few header lines aside.
  rowsBox.style.setProperty('--gutter', `${String(file.size + 100).length}ch`);
  delete statusBox.dataset.exit;
  const msg = { type: 'show', run: id, name: file.name, total: run.total, bits: run.bits, texts: run.texts };
  if (workerFile !== file.id) {
    workerFile = file.id;
    sendWithFile(msg, file, id);
  } else send(msg);
}

function finishRun(msg) {
  run.done = true;
  shown = msg;
  rowsBox.setAttribute('aria-rowcount', String(msg.lines));
  const digits = Math.max(String(file.size + 100).length, String(msg.lines).length);
  rowsBox.style.setProperty('--gutter', `${digits}ch`);
  for (const f of document.querySelectorAll('.controls fieldset')) f.disabled = msg.listing;
  showTracks();
  saveButton.disabled = saveShownButton.disabled = false;
  const program = run.bits === 16 ? 'trovink16' : 'trovink';
  statusBox.dataset.exit = String(msg.exit);
  statusBox.dataset.listMs = msg.ms.toFixed(1);
  statusBox.dataset.run = String(run.id);
  if (msg.listing) setStatus('ok', 'saved-listing', file.name, msg.lines);
  else if (msg.exit !== 0) setStatus('error', 'error', file.name, msg.message, msg.exit, msg.lines);
  else if (msg.warning && msg.warning.tracks) {
    const w = msg.warning;
    setStatus('warning', 'cut', file.name, w.track, w.tracks, w.read, w.length);
  } else if (msg.warning && msg.warning.after) setStatus('warning', 'trailing', file.name, msg.warning.after);
  else setStatus('ok', 'ok', file.name, msg.lines, program, msg.ms);
  if (filterInput.value) applyFilter();
  else setFirst(0);
  // Drawn when its rows are in: the time from the file chosen to its first screen.
  const shownAt = () => {
    if (cache.size || !msg.lines) statusBox.dataset.shownMs = (performance.now() - run.started).toFixed(1);
    else requestAnimationFrame(shownAt);
  };
  shownAt();
}

// --- tracks ----------------------------------------------------------------------------

function showTracks() {
  const items = shown.tracks.map((track) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.line = String(track.line);
    const head = document.createElement('span');
    head.className = 'track';
    head.textContent = t('track', track.number);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = track.name;
    const len = document.createElement('span');
    len.className = 'len';
    len.textContent = t('track-lines', track.lines);
    b.append(head, ' ', name, ' ', len);
    b.addEventListener('click', () => jumpTo(track.line));
    li.append(b);
    return li;
  });
  if (!items.length) {
    const li = document.createElement('li');
    li.className = 'hint';
    li.textContent = t('no-tracks');
    items.push(li);
  }
  tracksList.replaceChildren(...items);
}

// Shows line `line` of the listing at the top, marked.
function jumpTo(line) {
  if (mode === 'matches') setMode('context');
  highlight = line;
  setFirst(line);
  viewport.focus({ preventScroll: true });
}

// --- the view: virtual scrolling -----------------------------------------------------

function viewCount() {
  if (!shown) return 0;
  return mode === 'matches' ? found.lines.length : shown.lines;
}

// The rows shown are another view's: none show until the new ones are in.
function newGeneration() {
  gen++;
  cache.clear();
  asked.clear();
  rowsBox.replaceChildren();
}

function resetView() {
  mode = 'all';
  found = null;
  selected = -1;
  highlight = -1;
  first = 0;
  newGeneration();
  setMoves();
  sayFilter();
  render();
}

function setMode(m) {
  mode = m;
  newGeneration();
  setMoves();
}

const visibleRows = () => Math.max(1, Math.ceil(viewport.clientHeight / rowHeight));
const wholeRows = () => Math.max(1, Math.floor(viewport.clientHeight / rowHeight));
const maxFirst = () => Math.max(0, viewCount() - wholeRows());
const contentHeight = () => Math.min(viewCount() * rowHeight, MAX_HEIGHT);
const scaled = () => viewCount() * rowHeight > MAX_HEIGHT;

let expectedTop = -1;

// Scrolls so that row `row` of the view is the first shown.
function setFirst(row) {
  first = Math.min(Math.max(0, row), maxFirst());
  spacer.style.height = `${contentHeight()}px`;
  const range = contentHeight() - viewport.clientHeight;
  const top = scaled() ? (maxFirst() ? (first / maxFirst()) * range : 0) : first * rowHeight;
  viewport.scrollTop = top;
  expectedTop = viewport.scrollTop;
  render();
}

// Scrolls as little as shows row `row` whole, with a row around it.
function reveal(row) {
  const whole = wholeRows();
  if (row < first + 1 || row > first + whole - 2) setFirst(row - Math.floor(whole / 2));
  else render();
}

viewport.addEventListener('scroll', () => {
  if (Math.abs(viewport.scrollTop - expectedTop) >= 1) {
    const range = contentHeight() - viewport.clientHeight;
    first = scaled() ? (range > 0 ? (viewport.scrollTop / range) * maxFirst() : 0) : viewport.scrollTop / rowHeight;
    expectedTop = viewport.scrollTop;
  }
  scheduleRender();
});

// In a scaled view a pixel is more than a line: the wheel and the keys move
// by lines.
viewport.addEventListener(
  'wheel',
  (event) => {
    if (!scaled() || event.deltaY === 0 || event.shiftKey) return;
    event.preventDefault();
    const lines = event.deltaMode === 1 ? event.deltaY : event.deltaMode === 2 ? event.deltaY * visibleRows() : event.deltaY / rowHeight;
    setFirst(first + lines);
  },
  { passive: false },
);

viewport.addEventListener('keydown', (event) => {
  // A page: the rows wholly on screen less one, which stays in view.
  const page = Math.max(1, wholeRows() - 1);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, ' ': event.shiftKey ? -page : page };
  if (event.key in moves) setFirst(Math.round(first) + moves[event.key]);
  else if (event.key === 'Home' && !event.shiftKey) setFirst(0);
  else if (event.key === 'End' && !event.shiftKey) setFirst(viewCount());
  else if (event.key === 'Enter' && mode === 'matches' && selected >= 0) showContext(selected);
  else if (event.key === 'Escape' && mode === 'context') backToMatches();
  else return;
  event.preventDefault();
});

let renderQueued = false;
function scheduleRender() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    renderQueued = false;
    render();
  });
}

const rowPool = [];

function rowElement(i) {
  while (rowPool.length <= i) {
    const row = document.createElement('div');
    row.className = 'row';
    row.setAttribute('role', 'row');
    const n = document.createElement('span');
    n.className = 'n';
    n.setAttribute('role', 'rowheader');
    const text = document.createElement('span');
    text.className = 't';
    text.setAttribute('role', 'cell');
    row.append(n, text);
    row.addEventListener('click', () => {
      if (mode === 'matches' && row.dataset.index) showContext(Number(row.dataset.index));
    });
    rowPool.push(row);
  }
  return rowPool[i];
}

// Control characters of a text (a C0 byte in a lyric) shown as their
// pictures, so that they cannot move the columns; tabs stay tabs.
const CONTROLS = /[\u0000-\u0008\u000b-\u001f\u007f]/g;
const picture = (c) => (c === '\u007f' ? '\u2421' : String.fromCharCode(0x2400 + c.charCodeAt(0)));

function fillText(span, parts) {
  if (parts.length === 1) {
    span.textContent = parts[0].replace(CONTROLS, picture);
    return;
  }
  span.replaceChildren(
    ...parts.map((text, i) => {
      text = text.replace(CONTROLS, picture);
      if (i % 2 === 0) return text;
      const mark = document.createElement('mark');
      mark.textContent = text;
      return mark;
    }),
  );
}

// Asks the worker for the rows around those in view that it has not sent.
function askRows(top, shownCount) {
  const WINDOW = 256;
  const from = Math.floor(Math.max(0, top - 32) / WINDOW) * WINDOW;
  for (let at = from; at < top + shownCount; at += WINDOW) {
    if (asked.has(at)) continue;
    asked.add(at);
    send({ type: 'rows', gen, first: at, count: WINDOW, filtered: mode === 'matches', marked: found !== null });
  }
  if (cache.size > 16 * WINDOW) {
    // Far rows are let go; asked for again when in view.
    for (const k of cache.keys()) if (k < top - 4 * WINDOW || k > top + 4 * WINDOW) cache.delete(k);
    asked.clear();
    for (const k of cache.keys()) asked.add(Math.floor(k / WINDOW) * WINDOW);
  }
}

function render() {
  const count = viewCount();
  spacer.style.height = `${contentHeight()}px`;
  if (first > maxFirst()) first = maxFirst();
  const top = Math.floor(first);
  const shownCount = Math.max(0, Math.min(count - top, visibleRows() + 1));
  const offset = scaled() ? viewport.scrollTop - (first - top) * rowHeight : top * rowHeight;
  rowsBox.style.transform = `translateY(${Math.max(0, offset)}px)`;
  const rows = [];
  let missing = false;
  for (let i = 0; i < shownCount; i++) {
    const r = cache.get(top + i);
    if (!r) {
      missing = true;
      break;
    }
    const row = rowElement(i);
    row.firstChild.textContent = String(r.line + 1);
    row.setAttribute('aria-rowindex', String(r.line + 1));
    fillText(row.lastChild, r.parts);
    row.classList.toggle('hit', mode !== 'matches' && r.line === highlight);
    row.classList.toggle('selected', mode === 'matches' && top + i === selected);
    row.classList.toggle('last-error', shown.exit !== 0 && r.line === shown.lines - 1);
    row.dataset.line = String(r.line);
    row.dataset.index = String(top + i);
    rows.push(row);
  }
  if (missing) {
    askRows(top, shownCount);
    return; // drawn when the rows are in
  }
  rowsBox.replaceChildren(...rows);
}

new ResizeObserver(() => scheduleRender()).observe(viewport);

// --- the filter --------------------------------------------------------------------------

function sayFilter(searching) {
  if (searching) filterStatus.textContent = t('searching');
  else if (!found) filterStatus.textContent = '';
  else if (!found.lines.length) filterStatus.textContent = t('found-none');
  else if (mode === 'context') filterStatus.textContent = t('in-context', found.lines[selected] + 1, selected + 1, found.lines.length);
  else if (selected >= 0) filterStatus.textContent = `${t('found', found.lines.length)} · ${t('selected', selected + 1, found.lines.length)}`;
  else filterStatus.textContent = t('found', found.lines.length);
}

function setMoves() {
  const any = found !== null && found.lines.length > 0;
  prevButton.disabled = nextButton.disabled = !any;
  contextButton.hidden = !(mode === 'matches' && selected >= 0);
  backButton.hidden = mode !== 'context';
}

function clearFilter() {
  ++filterGen;
  const line = mode === 'context' ? highlight : -1;
  found = null;
  selected = -1;
  setMode('all');
  sayFilter();
  setFirst(line >= 0 ? line - Math.floor(wholeRows() / 2) : 0);
}

// Searches for the filter's text; `then` runs once its lines are shown.
let afterFound = null;
let searched = null; // what the last search sent looks for
function applyFilter(then) {
  const needle = filterInput.value;
  afterFound = then || null;
  if (!needle) {
    clearFilter();
    return;
  }
  if (!shown) return; // applied when the listing is shown
  filterStatus.dataset.state = 'searching';
  sayFilter(true);
  send({ type: 'filter', gen: ++filterGen, needle, exact: exactBox.checked });
  searched = { needle, exact: exactBox.checked };
}

function showFound(msg) {
  found = { ...searched, lines: msg.lines };
  filterStatus.dataset.ms = msg.ms.toFixed(1);
  filterStatus.dataset.state = 'done';
  filterStatus.dataset.count = String(msg.lines.length);
  filterStatus.dataset.gen = String(msg.gen);
  filterStatus.dataset.found = found.needle;
  filterStatus.dataset.exact = String(found.exact);
  selected = -1;
  highlight = -1;
  setMode('matches');
  sayFilter();
  setFirst(0);
  const then = afterFound;
  afterFound = null;
  if (then) then();
}

// Selects match `i` (taken round the ends): in view among the matches, or
// in the whole listing when that is what shows.
function select(i) {
  const n = found.lines.length;
  if (!n) return;
  selected = ((i % n) + n) % n;
  if (mode === 'context') {
    showContext(selected);
    return;
  }
  setMoves();
  sayFilter();
  reveal(selected);
}

function step(by) {
  const current = found && found.needle === filterInput.value && found.exact === exactBox.checked;
  if (!current) applyFilter(() => select(by > 0 ? 0 : -1));
  else select(selected < 0 ? (by > 0 ? 0 : -1) : selected + by);
}

// Shows match `i` in the whole listing, among the lines around it, marked.
function showContext(i) {
  selected = i;
  highlight = found.lines[i];
  if (mode !== 'context') setMode('context');
  sayFilter();
  setFirst(highlight - Math.floor(wholeRows() / 2));
}

function backToMatches() {
  highlight = -1;
  setMode('matches');
  sayFilter();
  setFirst(selected - Math.floor(wholeRows() / 2));
  reveal(selected);
}

let filterTimer = 0;
filterInput.addEventListener('input', () => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(() => applyFilter(), 200);
});
exactBox.addEventListener('change', () => applyFilter());
filterInput.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    clearTimeout(filterTimer);
    if (!filterInput.value) applyFilter();
    else step(event.shiftKey ? -1 : 1);
    event.preventDefault();
  } else if (event.key === 'Escape' && mode === 'context') {
    backToMatches();
    event.preventDefault();
  }
});
prevButton.addEventListener('click', () => step(-1));
nextButton.addEventListener('click', () => step(1));
contextButton.addEventListener('click', () => {
  if (selected >= 0) showContext(selected);
});
backButton.addEventListener('click', backToMatches);

// --- opening and saving -------------------------------------------------------------------

function open(blob) {
  file = { blob, name: blob.name || 'untitled', id: ++fileIds, size: blob.size };
  document.title = `${file.name} — trovink`;
  list();
}

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The saved file's name: after the file and the choices it was listed with
// (song.txt, song.t.txt for total time, song.16.txt for trovink16,
// song.t.16.txt for both); the text as shown adds .utf8.
function saveName(asShown) {
  if (shown.listing) return asShown ? `${stem(run.file.name)}.utf8.txt` : run.file.name;
  const choices = `${run.total ? '.t' : ''}${run.bits === 16 ? '.16' : ''}`;
  return `${stem(run.file.name)}${choices}${asShown ? '.utf8' : ''}.txt`;
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
}

fileInput.addEventListener('change', () => {
  if (fileInput.files.length) open(fileInput.files[0]);
  fileInput.value = '';
});
for (const radio of document.querySelectorAll('input[name="time"], input[name="program"]'))
  radio.addEventListener('change', list);
textsSelect.addEventListener('change', list);

saveButton.addEventListener('click', () => {
  if (shown) send({ type: 'save', shown: false });
});
saveShownButton.addEventListener('click', () => {
  if (shown) send({ type: 'save', shown: true });
});

// A file dropped anywhere on the page.
let dragDepth = 0;
const hasFiles = (event) => [...event.dataTransfer.types].includes('Files');
document.addEventListener('dragenter', (event) => {
  if (!hasFiles(event)) return;
  dragDepth++;
  drop.hidden = false;
});
document.addEventListener('dragleave', () => {
  if (--dragDepth <= 0) {
    dragDepth = 0;
    drop.hidden = true;
  }
});
document.addEventListener('dragover', (event) => {
  if (hasFiles(event)) event.preventDefault();
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dragDepth = 0;
  drop.hidden = true;
  if (event.dataTransfer.files.length) open(event.dataTransfer.files[0]);
});

// --- starting --------------------------------------------------------------------------------

applyLanguage(startingLanguage());
document.documentElement.classList.remove('loading');
setStatus('busy', 'starting');
// The row height as the style sheet sets it.
rowHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 20;
startWorker();
