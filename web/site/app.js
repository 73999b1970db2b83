// The page: opens a file, has the worker list it, shows the listing a screen
// at a time, filters it, jumps to tracks and saves the listing's bytes.
import { Listing } from './listing.js';

const $ = (id) => document.getElementById(id);
const fileInput = $('file');
const saveButton = $('save');
const statusBox = $('status');
const tracksList = $('tracks');
const filterInput = $('filter');
const filterStatus = $('filter-status');
const viewport = $('viewport');
const spacer = $('spacer');
const rowsBox = $('rows');
const drop = $('drop');

const number = new Intl.NumberFormat('en');
const MAX_HEIGHT = 8_000_000; // px: taller content is scrolled in proportion

let worker = null;
let file = null; // {blob, name, id}
let fileIds = 0;
let listing = null;
let run = null; // the listing in progress or last done: {id, started, done, exit, ms}
let runs = 0;
let view = null; // the lines shown: null for all, or the filter's {needle, lines}
let filterRun = 0;
let first = 0; // the first line shown, in lines of the view (fractional)
let rowHeight = 20;
let highlight = -1; // a line of the listing shown marked

// --- choices -----------------------------------------------------------------

function choice(name) {
  return document.querySelector(`input[name="${name}"]:checked`).value;
}

function listingName() {
  const dot = file.name.lastIndexOf('.');
  return (dot > 0 ? file.name.slice(0, dot) : file.name) + '.txt';
}

// --- running the listing -------------------------------------------------------

function startWorker() {
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    setStatus('error', `The listing stopped: ${event.message || 'the worker failed'}`);
    finishRun(null);
  };
}

function list() {
  if (!file) return;
  // A run still going is dropped with its worker.
  if (run && !run.done) {
    worker.terminate();
    worker = null;
  }
  if (!worker) startWorker();
  const id = ++runs;
  run = { id, started: performance.now(), done: false, exit: null, ms: 0 };
  listing = new Listing();
  view = null;
  first = 0;
  highlight = -1;
  saveButton.disabled = true;
  tracksList.replaceChildren();
  filterStatus.textContent = '';
  setStatus('busy', `Listing ${file.name}…`);
  worker.postMessage({
    type: 'list',
    fileId: file.id,
    file: file.blob,
    name: file.name,
    total: choice('time') === 'total',
    bits: Number(choice('program')),
  });
  scheduleRender();
}

function onWorkerMessage(msg) {
  if (!run || run.done) return;
  if (msg.type === 'block') {
    listing.add(new Uint8Array(msg.bytes, 0, msg.length), msg.starts);
    setStatus('busy', `Listing ${file.name}… ${number.format(listing.count)} lines`);
    scheduleRender();
  } else if (msg.type === 'done') {
    listing.finish();
    run.exit = msg.exit;
    run.ms = msg.ms;
    finishRun(msg);
  } else if (msg.type === 'failed') {
    setStatus('error', `The listing could not run: ${msg.message}`);
    finishRun(null);
  }
}

function finishRun(msg) {
  run.done = true;
  if (!msg) return;
  showTracks();
  saveButton.disabled = false;
  const program = choice('program') === '16' ? 'trovink16' : 'trovink';
  const size = `${number.format(listing.count)} lines, ${number.format(listing.length)} bytes`;
  render();
  const shown = performance.now() - run.started;
  statusBox.dataset.exit = String(msg.exit);
  statusBox.dataset.listMs = msg.ms.toFixed(1);
  statusBox.dataset.shownMs = shown.toFixed(1);
  statusBox.dataset.run = String(run.id);
  const took = `listed by ${program} in ${msg.ms < 1000 ? `${Math.max(1, Math.round(msg.ms))} ms` : `${(msg.ms / 1000).toFixed(2)} s`}`;
  if (msg.exit === 0) {
    setStatus('ok', `✓ ${file.name}: the listing reached the end of the file (exit 0) — ${size}, ${took}.`);
  } else {
    const last = listing.count ? listing.lineText(listing.count - 1) : '';
    const message = msg.errors.trim() || last;
    setStatus('error', `✗ ${file.name}: ${message} (exit ${msg.exit}) — ${size}.`);
  }
  if (filterInput.value) applyFilter();
}

function setStatus(kind, text) {
  statusBox.className = `status ${kind}`;
  statusBox.textContent = text;
  if (kind !== 'ok' && kind !== 'error') delete statusBox.dataset.exit;
}

// --- tracks ----------------------------------------------------------------------

function showTracks() {
  const items = listing.tracks.map((t) => {
    const li = document.createElement('li');
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.line = String(t.line);
    b.append(`Track ${t.number} `);
    const len = document.createElement('span');
    len.className = 'len';
    len.textContent = `${number.format(Number(t.length))} bytes · line ${number.format(t.line + 1)}`;
    b.append(len);
    b.addEventListener('click', () => jumpTo(t.line));
    li.append(b);
    return li;
  });
  if (!items.length) {
    const li = document.createElement('li');
    li.className = 'hint';
    li.textContent = 'none';
    items.push(li);
  }
  tracksList.replaceChildren(...items);
}

// Shows line `line` of the listing at the top, marked; a filter that hides
// it is cleared first.
function jumpTo(line) {
  if (view) {
    filterInput.value = '';
    clearFilter();
  }
  highlight = line;
  setFirst(line);
  viewport.focus({ preventScroll: true });
}

// --- the view: virtual scrolling -------------------------------------------------

function viewCount() {
  return view ? view.lines.length : listing ? listing.count : 0;
}

function visibleRows() {
  return Math.max(1, Math.ceil(viewport.clientHeight / rowHeight));
}

function maxFirst() {
  return Math.max(0, viewCount() - Math.floor(viewport.clientHeight / rowHeight));
}

function contentHeight() {
  return Math.min(viewCount() * rowHeight, MAX_HEIGHT);
}

function scaled() {
  return viewCount() * rowHeight > MAX_HEIGHT;
}

let expectedTop = -1;

// Scrolls so that `line` (of the view) is the first shown.
function setFirst(line) {
  first = Math.min(Math.max(0, line), maxFirst());
  spacer.style.height = `${contentHeight()}px`;
  const range = contentHeight() - viewport.clientHeight;
  const top = scaled() ? (maxFirst() ? (first / maxFirst()) * range : 0) : first * rowHeight;
  viewport.scrollTop = top;
  expectedTop = viewport.scrollTop;
  render();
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
  const page = Math.max(1, Math.floor(viewport.clientHeight / rowHeight) - 1);
  const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, ' ': event.shiftKey ? -page : page };
  if (event.key in moves) setFirst(Math.round(first) + moves[event.key]);
  else if (event.key === 'Home' && !event.shiftKey) setFirst(0);
  else if (event.key === 'End' && !event.shiftKey) setFirst(viewCount());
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
    const n = document.createElement('span');
    n.className = 'n';
    const t = document.createElement('span');
    t.className = 't';
    row.append(n, t);
    rowPool.push(row);
  }
  return rowPool[i];
}

// Control characters of a text (a C0 byte in a lyric) shown as their
// pictures, so that they cannot move the columns; tabs stay tabs.
const CONTROLS = /[\u0000-\u0008\u000b-\u001f\u007f]/g;
const picture = (c) => (c === '\u007f' ? '\u2421' : String.fromCharCode(0x2400 + c.charCodeAt(0)));

function fillText(span, text, needle) {
  text = text.replace(CONTROLS, picture);
  if (!needle) {
    span.textContent = text;
    return;
  }
  const parts = [];
  let from = 0;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, from)) {
    parts.push(text.slice(from, at));
    const mark = document.createElement('mark');
    mark.textContent = needle;
    parts.push(mark);
    from = at + needle.length;
  }
  parts.push(text.slice(from));
  span.replaceChildren(...parts);
}

function render() {
  const count = viewCount();
  spacer.style.height = `${contentHeight()}px`;
  if (first > maxFirst()) first = maxFirst();
  const top = Math.floor(first);
  const shown = Math.min(count - top, visibleRows() + 1);
  const offset = scaled() ? viewport.scrollTop - (first - top) * rowHeight : top * rowHeight;
  rowsBox.style.transform = `translateY(${Math.max(0, offset)}px)`;
  const digits = String(listing ? listing.count : 0).length;
  rowsBox.style.setProperty('--gutter', `${Math.max(4, digits)}ch`);
  const rows = [];
  const lastError = run && run.done && run.exit !== 0 && listing ? listing.count - 1 : -1;
  for (let i = 0; i < shown; i++) {
    const line = view ? view.lines[top + i] : top + i;
    const row = rowElement(i);
    row.firstChild.textContent = String(line + 1);
    fillText(row.lastChild, listing.lineText(line), view ? view.needle : '');
    row.classList.toggle('hit', line === highlight);
    row.classList.toggle('last-error', line === lastError);
    row.dataset.line = String(line);
    rows.push(row);
  }
  rowsBox.replaceChildren(...rows);
}

new ResizeObserver(() => scheduleRender()).observe(viewport);

// --- the filter --------------------------------------------------------------------

function clearFilter() {
  ++filterRun;
  view = null;
  filterStatus.textContent = '';
  setFirst(highlight >= 0 ? highlight : 0);
}

async function applyFilter() {
  const needle = filterInput.value;
  const id = ++filterRun;
  if (!needle) {
    clearFilter();
    return;
  }
  if (!listing || !run || !run.done) return; // applied when the listing is done
  const source = listing;
  filterStatus.textContent = 'searching…';
  let lastYield = performance.now();
  const pause = async () => {
    if (performance.now() - lastYield < 12) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    lastYield = performance.now();
    if (id !== filterRun || source !== listing) throw new Error('superseded');
  };
  const progress = (f) => {
    filterStatus.textContent = `searching… ${Math.floor(f * 100)}%`;
  };
  let lines;
  try {
    lines = await source.filter(needle, pause, progress);
  } catch (e) {
    if (e.message === 'superseded') return;
    throw e;
  }
  if (id !== filterRun) return;
  view = { needle, lines };
  highlight = -1;
  filterStatus.textContent = `${number.format(lines.length)} of ${number.format(source.count)} lines`;
  setFirst(0);
}

let filterTimer = 0;
filterInput.addEventListener('input', () => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(applyFilter, 150);
});
filterInput.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    clearTimeout(filterTimer);
    applyFilter();
  }
});

// --- opening and saving --------------------------------------------------------------

function open(blob) {
  file = { blob, name: blob.name || 'untitled', id: ++fileIds };
  document.title = `${file.name} — trovink`;
  list();
}

fileInput.addEventListener('change', () => {
  if (fileInput.files.length) open(fileInput.files[0]);
  fileInput.value = '';
});
for (const radio of document.querySelectorAll('input[name="time"], input[name="program"]'))
  radio.addEventListener('change', list);

saveButton.addEventListener('click', () => {
  const blob = new Blob(listing.blocks, { type: 'text/plain;charset=Shift_JIS' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = listingName();
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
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

// The row height as the style sheet sets it.
rowHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 20;
