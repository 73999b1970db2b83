// The rows view: the listing, the filter's lines, or the listing around a
// match, drawn a screen at a time (virtual scrolling) from rows that the
// worker sends for the windows in view.
import { $ } from './dom.js';
import { send } from './link.js';
import { current } from './current.js';
import { backToMatches, matches, selectedMatch, setMoves, showContext } from './filter.js';

const viewport = $('viewport');
const spacer = $('spacer');
const rowsBox = $('rows');
const barsBox = $('bars');
const clockBox = $('clock');

const MAX_HEIGHT = 8_000_000; // px: taller content is scrolled in proportion

// What the rows show: 'all' the whole listing, 'matches' the filter's
// lines, 'context' the whole listing around a match.
let mode = 'all';
let highlight = -1; // a listing line shown marked
let first = 0; // the first row shown (fractional)
let rowHeight = 20;
let gen = 0; // the rows' generation: a new one for each run, filter and mode
const cache = new Map(); // row index -> {line, parts}
const asked = new Set(); // the row windows asked for in this generation

export const viewMode = () => mode;
export const highlighted = () => highlight;
export const hasRows = () => cache.size > 0;

// What a double-click on a line of the listing does (it opens the
// editor), and what runs after each drawing of the rows (the edit bar,
// the picture's cursor).
let onRowOpen = null;
const afterRender = [];
export function setOnRowOpen(f) {
  onRowOpen = f;
}
export function onRender(f) {
  afterRender.push(f);
}

// The columns of bars and clock time beside the rows: the worker's View
// makes them as trovink-utf8 --bars and --clock print them, and puts them
// in the saves of the text as shown.
export const columnsChosen = () => ({ bars: barsBox.checked, clock: clockBox.checked });
function columnsChanged() {
  send({ type: 'columns', ...columnsChosen() });
  refreshRows();
}
barsBox.addEventListener('change', columnsChanged);
clockBox.addEventListener('change', columnsChanged);

export function setHighlight(line) {
  highlight = line;
}

// The row height as the style sheet sets it.
export function measureRows() {
  rowHeight = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 20;
}

// The gutter's width, in digits of line numbers.
export function setGutter(digits) {
  rowsBox.style.setProperty('--gutter', `${digits}ch`);
}

function viewCount() {
  if (!current.shown) return 0;
  return mode === 'matches' ? matches().lines.length : current.shown.lines;
}

// The rows shown are another view's: none show until the new ones are in.
function newGeneration() {
  gen++;
  cache.clear();
  asked.clear();
  rowsBox.replaceChildren();
}

// The whole listing from its top, unmarked, for a new listing.
export function resetRows() {
  mode = 'all';
  highlight = -1;
  first = 0;
  newGeneration();
}

// The same view's rows again, where they are: the lines were edited.
export function refreshRows() {
  gen++;
  cache.clear();
  asked.clear();
  render();
}

export function setMode(m) {
  mode = m;
  newGeneration();
  setMoves();
}

const visibleRows = () => Math.max(1, Math.ceil(viewport.clientHeight / rowHeight));
export const wholeRows = () => Math.max(1, Math.floor(viewport.clientHeight / rowHeight));
const maxFirst = () => Math.max(0, viewCount() - wholeRows());
const contentHeight = () => Math.min(viewCount() * rowHeight, MAX_HEIGHT);
const scaled = () => viewCount() * rowHeight > MAX_HEIGHT;

let expectedTop = -1;

// Scrolls so that row `row` of the view is the first shown.
export function setFirst(row) {
  first = Math.min(Math.max(0, row), maxFirst());
  spacer.style.height = `${contentHeight()}px`;
  const range = contentHeight() - viewport.clientHeight;
  const top = scaled() ? (maxFirst() ? (first / maxFirst()) * range : 0) : first * rowHeight;
  viewport.scrollTop = top;
  expectedTop = viewport.scrollTop;
  render();
}

// Scrolls as little as shows row `row` whole, with a row around it.
export function reveal(row) {
  const whole = wholeRows();
  if (row < first + 1 || row > first + whole - 2) setFirst(row - Math.floor(whole / 2));
  else render();
}

// Shows line `line` of the listing at the top, marked.
export function showLine(line) {
  if (mode === 'matches') setMode('context');
  highlight = line;
  setFirst(line);
  viewport.focus({ preventScroll: true });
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
  else if (event.key === 'Enter' && mode === 'matches' && selectedMatch() >= 0) showContext(selectedMatch());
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

// The worker's rows for this generation.
export function takeRows(msg) {
  if (msg.gen !== gen) return;
  for (const r of msg.rows) cache.set(r.index, r);
  scheduleRender();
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
    const columns = document.createElement('span');
    columns.className = 'c';
    columns.setAttribute('role', 'cell');
    const text = document.createElement('span');
    text.className = 't';
    text.setAttribute('role', 'cell');
    row.append(n, columns, text);
    // A click shows a match in context, or marks a line of the listing; a
    // double-click on a line of the listing edits it.
    row.addEventListener('click', () => {
      if (!row.dataset.index) return;
      if (mode === 'matches') showContext(Number(row.dataset.index));
      else {
        highlight = Number(row.dataset.line);
        render();
      }
    });
    row.addEventListener('dblclick', () => {
      if (mode !== 'matches' && row.dataset.line && onRowOpen) onRowOpen(Number(row.dataset.line));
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
    send({ type: 'rows', gen, first: at, count: WINDOW, filtered: mode === 'matches', marked: matches() !== null });
  }
  if (cache.size > 16 * WINDOW) {
    // Far rows are let go; asked for again when in view.
    for (const k of cache.keys()) if (k < top - 4 * WINDOW || k > top + 4 * WINDOW) cache.delete(k);
    asked.clear();
    for (const k of cache.keys()) asked.add(Math.floor(k / WINDOW) * WINDOW);
  }
}

let renderedMax = 0; // maxFirst() at the last drawing

export function render() {
  const count = viewCount();
  spacer.style.height = `${contentHeight()}px`;
  if (first > maxFirst()) first = maxFirst();
  renderedMax = maxFirst();
  const top = Math.floor(first);
  const shownCount = Math.max(0, Math.min(count - top, visibleRows() + 1));
  const offset = scaled() ? viewport.scrollTop - (first - top) * rowHeight : top * rowHeight;
  rowsBox.style.transform = `translateY(${Math.max(0, offset)}px)`;
  const rows = [];
  let missing = false;
  const selected = selectedMatch();
  for (let i = 0; i < shownCount; i++) {
    const r = cache.get(top + i);
    if (!r) {
      missing = true;
      break;
    }
    const row = rowElement(i);
    row.firstChild.textContent = String(r.line + 1);
    row.setAttribute('aria-rowindex', String(r.line + 1));
    row.children[1].textContent = r.columns;
    row.children[1].hidden = !r.columns;
    fillText(row.lastChild, r.parts);
    row.classList.toggle('hit', mode !== 'matches' && r.line === highlight);
    row.classList.toggle('selected', mode === 'matches' && top + i === selected);
    row.classList.toggle('last-error', current.shown.exit !== 0 && r.line === current.shown.lines - 1);
    row.dataset.line = String(r.line);
    row.dataset.index = String(top + i);
    rows.push(row);
  }
  if (missing) {
    askRows(top, shownCount);
    return; // drawn when the rows are in
  }
  rowsBox.replaceChildren(...rows);
  for (const f of afterRender) f();
}

// The rows at the end of the view stay at its end when the viewport's
// height changes (a sideways scroll bar that comes with a long line takes
// a row's height): its last row shows whole.
new ResizeObserver(() => {
  if (viewCount() > 0 && first > 0 && first >= renderedMax) setFirst(viewCount());
  else scheduleRender();
}).observe(viewport);
