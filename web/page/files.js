// Files and saving: a file chosen with the button or dropped anywhere on
// the page is opened; the saves download what the worker hands back, named
// after the file and the choices it was listed with.
import { $ } from './dom.js';
import { send } from './link.js';
import { current, openFile } from './current.js';
import { pickAny, picked } from './pick.js';

const fileInput = $('file');
const drop = $('drop');

function stem(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The saved file's name: after the file and the choices it was listed with
// (song.txt, song.t.txt for total time, song.16.txt for trovink16,
// song.t.16.txt for both); the text as shown adds .utf8.
export function saveName(asShown, selection = false) {
  const { run, shown } = current;
  const shownEnding = `${selection ? '.selection' : ''}.utf8.txt`;
  if (shown.listing) return asShown ? `${stem(run.file.name)}${shownEnding}` : run.file.name;
  const choices = `${run.total ? '.t' : ''}${run.bits === 16 ? '.16' : ''}`;
  return `${stem(run.file.name)}${choices}${asShown ? shownEnding : '.txt'}`;
}

export function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60_000);
}

// The MIDI file's name: the file's own, or for a listing opened its name
// without the listing's ending (song.t.16.txt gives song.mid).
export function midiName() {
  const { run, shown } = current;
  if (!shown.listing) return run.file.name;
  return `${run.file.name.replace(/(\.t)?(\.16)?(\.utf8)?\.txt$/i, '')}.mid`;
}

// The worker's bytes of a save.
export function saved(msg) {
  download(msg.blob, saveName(msg.shown, msg.selection));
}

fileInput.addEventListener('change', () => {
  if (fileInput.files.length) openFile(fileInput.files[0]);
  fileInput.value = '';
});

$('save').addEventListener('click', () => {
  if (current.shown) send({ type: 'save', shown: false });
});
$('save-shown').addEventListener('click', () => {
  if (current.shown) send({ type: 'save', shown: true });
});
// The selection as trovink-utf8 prints it (with nothing picked, the text as
// shown, as trovink-utf8 prints it with no selection).
$('save-selection').addEventListener('click', () => {
  if (!current.shown) return;
  const pick = picked();
  send(pickAny(pick) ? { type: 'save', shown: true, selection: pick } : { type: 'save', shown: true });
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
  if (event.dataTransfer.files.length) openFile(event.dataTransfer.files[0]);
});
