// The filter and the selection: the lines that hold a text, ignoring case
// unless "Match case" is on, and that the selection by kinds, channels and
// tracks keeps (pick.js), shown in place of the listing; a match
// selected among them, and shown in context, among its neighbours in the
// whole listing.
import { $ } from './dom.js';
import { t } from './strings.js';
import { send } from './link.js';
import { current } from './current.js';
import { highlighted, reveal, setFirst, setHighlight, setMode, viewMode, wholeRows } from './rows.js';
import { onPickChange, pickAny, picked, samePick } from './pick.js';

const filterInput = $('filter');
const exactBox = $('exact');
const filterStatus = $('filter-status');
const prevButton = $('prev');
const nextButton = $('next');
const contextButton = $('context');
const backButton = $('back');

let found = null; // the filter's {needle, exact, pick, lines: Uint32Array}
let filterGen = 0;
let selected = -1; // the selected match, an index into found.lines

export const matches = () => found;
export const selectedMatch = () => selected;

// No matches and none selected, for a new listing.
export function forgetFilter() {
  found = null;
  selected = -1;
}

export function sayFilter(searching) {
  if (searching) filterStatus.textContent = t('searching');
  else if (!found) filterStatus.textContent = '';
  else if (!found.lines.length) filterStatus.textContent = t(pickAny(found.pick) ? 'picked-none' : 'found-none');
  else if (viewMode() === 'context')
    filterStatus.textContent =
      selected >= 0 ? t('in-context', found.lines[selected] + 1, selected + 1, found.lines.length) : t('in-listing', highlighted() + 1);
  else {
    const count = t(pickAny(found.pick) ? 'picked' : 'found', found.lines.length);
    filterStatus.textContent = selected >= 0 ? `${count} · ${t('selected', selected + 1, found.lines.length)}` : count;
  }
}

export function setMoves() {
  const any = found !== null && found.lines.length > 0;
  prevButton.disabled = nextButton.disabled = !any;
  contextButton.hidden = !(viewMode() === 'matches' && selected >= 0);
  backButton.hidden = viewMode() !== 'context';
}

function clearFilter() {
  ++filterGen;
  const line = viewMode() === 'context' ? highlighted() : -1;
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
  const pick = picked();
  afterFound = then || null;
  if (!needle && !pickAny(pick)) {
    clearFilter();
    return;
  }
  if (!current.shown) return; // applied when the listing is shown
  filterStatus.dataset.state = 'searching';
  sayFilter(true);
  send({ type: 'filter', gen: ++filterGen, needle, exact: exactBox.checked, ...pick });
  searched = { needle, exact: exactBox.checked, pick };
}

// The lines changed: the filter's lines searched again.
export function searchAgain() {
  if (found) applyFilter();
}

// A listing is shown: the filter's lines in it, or its top.
export function afterListing() {
  if (filterInput.value || pickAny(picked())) applyFilter();
  else setFirst(0);
}

// The worker's lines for the last search.
export function takeFound(msg) {
  if (msg.gen === filterGen) showFound(msg);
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
  setHighlight(-1);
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
  if (viewMode() === 'context') {
    showContext(selected);
    return;
  }
  setMoves();
  sayFilter();
  reveal(selected);
}

function step(by) {
  const same = found && found.needle === filterInput.value && found.exact === exactBox.checked && samePick(found.pick, picked());
  if (!same) applyFilter(() => select(by > 0 ? 0 : -1));
  else select(selected < 0 ? (by > 0 ? 0 : -1) : selected + by);
}

// Shows match `i` in the whole listing, among the lines around it, marked.
export function showContext(i) {
  selected = i;
  setHighlight(found.lines[i]);
  if (viewMode() !== 'context') setMode('context');
  sayFilter();
  setFirst(highlighted() - Math.floor(wholeRows() / 2));
}

// Shows listing line `line` marked (a click in the picture): as the match
// selected when it is one of the filter's lines, else among its
// neighbours in the whole listing.
export function showListingLine(line) {
  if (!found || viewMode() === 'all') {
    setHighlight(line);
    reveal(line);
    return;
  }
  let i = 0;
  for (let hi = found.lines.length; i < hi; ) {
    const mid = (i + hi) >> 1;
    if (found.lines[mid] < line) i = mid + 1;
    else hi = mid;
  }
  if (found.lines[i] === line) {
    select(i);
    return;
  }
  selected = -1;
  setHighlight(line);
  if (viewMode() !== 'context') setMode('context');
  sayFilter();
  setFirst(line - Math.floor(wholeRows() / 2));
}

export function backToMatches() {
  setHighlight(-1);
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
onPickChange(() => {
  clearTimeout(filterTimer);
  filterTimer = setTimeout(() => applyFilter(), 200);
});
filterInput.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    clearTimeout(filterTimer);
    if (!filterInput.value && !pickAny(picked())) applyFilter();
    else step(event.shiftKey ? -1 : 1);
    event.preventDefault();
  } else if (event.key === 'Escape' && viewMode() === 'context') {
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
