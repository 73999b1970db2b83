// Edits and the MIDI file: a line of the listing replaced (double-click a
// line, or "Edit line" on the line selected), put in after it or taken
// out, undone and redone; the worker's View holds the edited lines (view.h)
// and rebuilds the MIDI file from them against the file opened.  Leaving
// the page, opening another file or listing it again with edits not saved
// since asks first.
import { $ } from './dom.js';
import { currentLanguage, t } from './strings.js';
import { send } from './link.js';
import { current, setStatus } from './current.js';
import { highlighted, onRender, refreshRows, reveal, setHighlight, setOnRowOpen, viewMode } from './rows.js';
import { matches, searchAgain, selectedMatch } from './filter.js';
import { showTracks } from './tracks.js';
import { download, midiName, saveName } from './files.js';
import { pictureAgain } from './picture.js';
import { summaryAfterEdit } from './summary.js';

const editButton = $('edit-line');
const insertButton = $('insert-line');
const deleteButton = $('delete-line');
const undoButton = $('undo');
const redoButton = $('redo');
const editStatus = $('edit-status');
const editor = $('editor');
const editLabel = $('edit-label');
const editText = $('edit-text');
const messagesBox = $('messages');

// The View's edit kinds (view.h).
const REPLACE = 0;
const INSERT = 1;
const ERASE = 2;
const UNDO = 3;
const REDO = 4;

let open = null; // the editor's {kind, row}, while it shows
let savedEdits = false; // the MIDI file was saved since the last edit

// The line that the edits act on (and the picture's cursor stands at): the
// match selected among the matches, else the line marked in the listing;
// -1 for none.
export function target() {
  if (!current.shown) return -1;
  if (viewMode() === 'matches') {
    const i = selectedMatch();
    return i >= 0 ? matches().lines[i] : -1;
  }
  const line = highlighted();
  return line < current.shown.lines ? line : -1;
}

const edits = () => (current.shown && current.shown.edits) || { edited: false, undo: false, redo: false };

export function sayEdits() {
  const shown = current.shown !== null;
  const line = target();
  editButton.disabled = deleteButton.disabled = line < 0;
  insertButton.disabled = !shown;
  undoButton.disabled = !edits().undo;
  redoButton.disabled = !edits().redo;
  editStatus.textContent = edits().edited ? t('edited') : '';
  editStatus.dataset.edited = String(edits().edited);
}

// A new listing: no editor, no messages of the last one's save.
export function forgetEdits() {
  savedEdits = false;
  closeEditor();
  showMessages('', false);
  sayEdits();
}

function openEditor(kind, row) {
  open = { kind, row };
  editLabel.textContent = t(kind === INSERT ? 'insert-label' : 'edit-label', row + 1);
  editText.value = '';
  editor.hidden = false;
  if (kind === REPLACE) {
    editText.disabled = true;
    send({ type: 'line', row });
  } else {
    editText.disabled = false;
    editText.focus();
  }
}

// The worker's text of the line the editor opened on.
export function takeLine(msg) {
  if (!open || open.kind !== REPLACE || open.row !== msg.row) return;
  editText.value = msg.text;
  editText.disabled = false;
  editText.focus();
  editText.dataset.row = String(msg.row);
}

function closeEditor() {
  open = null;
  editor.hidden = true;
  delete editText.dataset.row;
}

function keep() {
  if (!open || editText.disabled) return;
  const { kind, row } = open;
  closeEditor();
  sendEdit(kind, row, editText.value);
}

let pending = null; // the edit sent, for where to show its line
function sendEdit(kind, row, text = '') {
  pending = { kind, row };
  send({ type: 'edit', kind, row, text });
}

// The worker's answer to an edit: the lines, tracks and rows again.
export function edited(msg) {
  const was = pending;
  pending = null;
  if (!current.shown) return;
  current.shown.edits = msg.edits;
  if (msg.done) {
    savedEdits = false;
    current.shown.lines = msg.lines;
    current.shown.tracks = msg.tracks;
    $('rows').setAttribute('aria-rowcount', String(msg.lines));
    showTracks();
    pictureAgain();
    summaryAfterEdit();
    if (matches()) searchAgain();
    else {
      if (was && was.kind !== UNDO && was.kind !== REDO) {
        setHighlight(Math.min(was.row, msg.lines - 1));
        refreshRows();
        reveal(Math.min(was.row, msg.lines - 1));
      } else refreshRows();
    }
  }
  sayEdits();
}

function showMessages(text, error) {
  messagesBox.textContent = text;
  messagesBox.hidden = !text;
  messagesBox.classList.toggle('error', error);
}

// What trovink-midi says of a listing opened (an error: it refuses it).
export function tellListing(text, error) {
  showMessages(text, error);
}

// The worker's MIDI file, or the rebuild's messages on why there is none.
export function savedMidi(msg) {
  const name = current.file ? current.file.name : '';
  showMessages(msg.messages, msg.exit !== 0);
  if (msg.exit !== 0) {
    setStatus('error', 'midi-refused', name);
    return;
  }
  download(msg.blob, midiName());
  savedEdits = true;
  setStatus('ok', msg.messages ? 'midi-saved-notes' : 'midi-saved', midiName(), msg.blob.size);
}

setOnRowOpen((line) => {
  if (current.shown) openEditor(REPLACE, line);
});
onRender(sayEdits);

editButton.addEventListener('click', () => {
  const line = target();
  if (line >= 0) openEditor(REPLACE, line);
});
insertButton.addEventListener('click', () => openEditor(INSERT, target() + 1));
deleteButton.addEventListener('click', () => {
  const line = target();
  if (line >= 0) sendEdit(ERASE, line);
});
undoButton.addEventListener('click', () => sendEdit(UNDO, 0));
redoButton.addEventListener('click', () => sendEdit(REDO, 0));
$('edit-keep').addEventListener('click', keep);
$('edit-cancel').addEventListener('click', closeEditor);
editText.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') keep();
  else if (event.key === 'Escape') closeEditor();
  else return;
  event.preventDefault();
});

// Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) in the listing undo and redo.
$('viewport').addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || !current.shown) return;
  const key = event.key.toLowerCase();
  if (key === 'z' && !event.shiftKey && edits().undo) sendEdit(UNDO, 0);
  else if ((key === 'y' || (key === 'z' && event.shiftKey)) && edits().redo) sendEdit(REDO, 0);
  else return;
  event.preventDefault();
});

$('save-midi').addEventListener('click', () => {
  if (!current.shown) return;
  // The listing's name in the rebuild's messages: the text as shown when
  // lines are edited, else the listing as the program writes it.
  send({ type: 'save-midi', name: saveName(edits().edited), japanese: currentLanguage() === 'ja' });
});

// Edits not saved since the last edit.
export const unsavedEdits = () => edits().edited && !savedEdits;

addEventListener('beforeunload', (event) => {
  if (!unsavedEdits()) return;
  event.preventDefault();
  event.returnValue = '';
});

// Asks, with `text`, whether the edits not saved may be dropped: `drop()`
// when the user says so, `keep()` (if given) when not.
const askBox = $('ask');
let asking = null;
export function askToDrop(text, drop, keep) {
  $('ask-text').textContent = text;
  asking = { drop, keep };
  if (!askBox.open) askBox.showModal();
  $('ask-keep').focus();
}
function answer(dropping) {
  const a = asking;
  asking = null;
  askBox.close();
  if (a && dropping) a.drop();
  else if (a && a.keep) a.keep();
}
$('ask-keep').addEventListener('click', () => answer(false));
$('ask-drop').addEventListener('click', () => answer(true));
askBox.addEventListener('cancel', (event) => {
  event.preventDefault();
  answer(false);
});
