// The page: opens a file, has the worker list and decode it, shows its rows
// a screen at a time and its picture, filters them, jumps to tracks and
// saves.  The worker
// holds the text; the page asks it for the rows in view.  This module wires
// the others together and starts the page.
import { $ } from './dom.js';
import { currentLanguage, keepLanguage, setLanguage, startingLanguage, t } from './strings.js';
import { connect, startWorker } from './link.js';
import { current, progress, running, sayStatusAgain, setStatus, shownRun, stoppedRun, unreadable } from './current.js';
import { measureRows, takeRows } from './rows.js';
import { sayFilter, takeFound } from './filter.js';
import { showTracks } from './tracks.js';
import { saved } from './files.js';
import { edited, sayEdits, savedMidi, takeLine } from './edit.js';
import { saySummary, takeSummary } from './summary.js';
import { sayPick } from './pick.js';
import { sayPicture, takeFrame, takePicked, takePicture, takePlace } from './picture.js';

// The page cannot run: its words in place of its controls.
function fatal(message) {
  const box = $('fatal');
  box.textContent = message;
  box.hidden = false;
  $('app').hidden = true;
}

connect({
  fatal,
  ready() {
    if (!running()) setStatus('ready', 'ready');
  },
  stopped: stoppedRun,
  unreadable,
  progress,
  shown: shownRun,
  rows: takeRows,
  found: takeFound,
  saved,
  edited,
  line: takeLine,
  'saved-midi': savedMidi,
  summary: takeSummary,
  picture: takePicture,
  frame: takeFrame,
  place: takePlace,
  picked: takePicked,
});

// --- words -----------------------------------------------------------------------------

function applyLanguage(lang) {
  setLanguage(lang);
  document.documentElement.lang = lang;
  document.title = current.file ? `${current.file.name} — trovink` : t('title');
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
  sayStatusAgain();
  if (current.shown) showTracks();
  sayFilter();
  sayEdits();
  saySummary();
  sayPick();
  sayPicture();
}

$('lang').addEventListener('click', () => {
  const lang = currentLanguage() === 'ja' ? 'en' : 'ja';
  keepLanguage(lang);
  applyLanguage(lang);
});

// --- starting --------------------------------------------------------------------------------

applyLanguage(startingLanguage());
document.documentElement.classList.remove('loading');
setStatus('busy', 'starting');
measureRows();
startWorker();
