// The state of the file shown: the file, the listing run on it and what the
// worker shows of it, and the status line that tells of them.  A run
// starts when a file is opened or a choice changes, and ends when the
// worker has shown it.
import { $ } from './dom.js';
import { currentLanguage, t } from './strings.js';
import { dropWorker, hasWorker, sendShow, startWorker } from './link.js';
import { afterListing, forgetFilter, sayFilter, setMoves } from './filter.js';
import { columnsChosen, hasRows, render, resetRows, setGutter } from './rows.js';
import { clearTracks, showTracks } from './tracks.js';
import { askToDrop, forgetEdits, tellListing, unsavedEdits } from './edit.js';
import { forgetSummary, summaryAfterListing } from './summary.js';
import { forgetPicture, pictureAfterListing } from './picture.js';

// file: {blob, name, id, size}; run: the listing in progress or shown,
// {id, started, done, total, bits, texts, file}; shown: what the worker
// shows, {lines, listing, exit, tracks}.
export const current = { file: null, run: null, shown: null };

const statusBox = $('status');
const saveButton = $('save');
const saveShownButton = $('save-shown');
const saveMidiButton = $('save-midi');
const saveSelectionButton = $('save-selection');
const textsSelect = $('texts');

let fileIds = 0;
let runs = 0;
let status = null; // {kind, key, values}: the status line, kept to say again in another language

export function setStatus(kind, key, ...values) {
  status = { kind, key, values };
  statusBox.className = `status ${kind}`;
  statusBox.dataset.state = kind;
  statusBox.textContent = t(key, ...values);
}

// The status line again, in the page's language now.
export function sayStatusAgain() {
  if (status) setStatus(status.kind, status.key, ...status.values);
}

function choice(name) {
  return document.querySelector(`input[name="${name}"]:checked`).value;
}

// A file opened: edits not saved are dropped only when the user says so.
export function openFile(blob) {
  const open = () => {
    current.file = { blob, name: blob.name || 'untitled', id: ++fileIds, size: blob.size };
    document.title = `${current.file.name} — trovink`;
    list();
  };
  if (unsavedEdits()) askToDrop(t('ask-open', blob.name || 'untitled'), open);
  else open();
}

// The rows, the filter's matches and the selection, as for a new listing.
function resetView() {
  forgetFilter();
  resetRows();
  setMoves();
  sayFilter();
  forgetEdits();
  forgetSummary();
  forgetPicture();
  render();
}

export function list() {
  const file = current.file;
  if (!file) return;
  // A run still going is dropped with its worker.
  if (current.run && !current.run.done) dropWorker();
  if (!hasWorker() && !startWorker()) return;
  const id = ++runs;
  current.run = {
    id,
    started: performance.now(),
    done: false,
    total: choice('time') === 'total',
    bits: Number(choice('program')),
    texts: Number(textsSelect.value),
    file,
  };
  current.shown = null;
  resetView();
  saveButton.disabled = saveShownButton.disabled = saveMidiButton.disabled = saveSelectionButton.disabled = true;
  clearTracks();
  setStatus('busy', 'busy', file.name, 0);
  // The gutter holds the most lines the file can give: fewer than one a
  // byte, a few header lines aside.
  setGutter(String(file.size + 100).length);
  delete statusBox.dataset.exit;
  const run = current.run;
  sendShow(
    { type: 'show', run: id, name: file.name, total: run.total, bits: run.bits, texts: run.texts, japanese: currentLanguage() === 'ja', ...columnsChosen() },
    file,
    id,
  );
}

// The worker's messages about runs.
export function progress(msg) {
  const run = current.run;
  if (run && msg.run === run.id && !run.done) setStatus('busy', 'busy', current.file.name, msg.lines);
}

export function shownRun(msg) {
  if (current.run && msg.run === current.run.id) finishRun(msg);
}

export function unreadable(file, why, runId) {
  const run = current.run;
  if (run && run.id === runId && !run.done) {
    run.done = true;
    setStatus('error', 'read-failed', file.name, why);
  }
}

export function stoppedRun(why) {
  const run = current.run;
  if (run && !run.done) {
    run.done = true;
    setStatus('error', 'stopped', why);
  }
}

export const running = () => current.run !== null;

function finishRun(msg) {
  const { run, file } = current;
  run.done = true;
  current.shown = msg;
  $('rows').setAttribute('aria-rowcount', String(msg.lines));
  setGutter(Math.max(String(file.size + 100).length, String(msg.lines).length));
  for (const f of document.querySelectorAll('.controls fieldset:not(#columns)')) f.disabled = msg.listing;
  showTracks();
  saveButton.disabled = saveShownButton.disabled = saveMidiButton.disabled = saveSelectionButton.disabled = false;
  const program = run.bits === 16 ? 'trovink16' : 'trovink';
  statusBox.dataset.exit = String(msg.exit);
  statusBox.dataset.listMs = msg.ms.toFixed(1);
  statusBox.dataset.run = String(run.id);
  if (msg.listing) setStatus(msg.refused ? 'error' : 'ok', msg.utf8 ? 'saved-utf8' : 'saved-listing', file.name, msg.lines);
  else if (msg.exit !== 0) setStatus('error', 'error', file.name, msg.message, msg.exit, msg.lines);
  else if (msg.warning && msg.warning.tracks) {
    const w = msg.warning;
    setStatus('warning', 'cut', file.name, w.track, w.tracks, w.read, w.length);
  } else if (msg.warning && msg.warning.after) setStatus('warning', 'trailing', file.name, msg.warning.after);
  else setStatus('ok', 'ok', file.name, msg.lines, program, msg.ms);
  // What trovink-midi says of a listing that trovink-utf8 wrote.
  if (msg.said) tellListing(msg.said, msg.refused);
  afterListing();
  summaryAfterListing();
  pictureAfterListing();
  // Drawn when its rows are in: the time from the file chosen to its first screen.
  const shownAt = () => {
    if (hasRows() || !msg.lines) statusBox.dataset.shownMs = (performance.now() - run.started).toFixed(1);
    else requestAnimationFrame(shownAt);
  };
  shownAt();
}

// A choice changed lists the file again; with edits not saved, when the
// user says so, else the choices go back to the listing's.
function choiceChanged() {
  if (!current.run || !unsavedEdits()) {
    list();
    return;
  }
  const run = current.run;
  askToDrop(t('ask-choice'), list, () => {
    document.querySelector(`input[name="time"][value="${run.total ? 'total' : 'delta'}"]`).checked = true;
    document.querySelector(`input[name="program"][value="${run.bits}"]`).checked = true;
    textsSelect.value = String(run.texts);
  });
}

for (const radio of document.querySelectorAll('input[name="time"], input[name="program"]'))
  radio.addEventListener('change', choiceChanged);
textsSelect.addEventListener('change', choiceChanged);
