// The summary panel: the file's figures as `trovink-utf8 --summary=json`
// gives them (the worker's View, song/summary_text.h; of the MIDI file that
// "Save MIDI file" writes once lines are edited), asked for when the panel
// opens and shown under the page's own headings.  Every figure is the
// module's, shown as it comes.
import { $ } from './dom.js';
import { t } from './strings.js';
import { send } from './link.js';
import { current } from './current.js';
import { saveName } from './files.js';

const summaryBox = $('summary-box');
const summaryBody = $('summary-body');

let summaryAsked = 0; // the run whose summary was summaryAsked for
let summaryShown = null; // the summary shown: {run, figures}

// A new listing: its summary is summaryAsked for when the panel opens.
export function forgetSummary() {
  summaryAsked = 0;
  summaryShown = null;
  summaryBody.replaceChildren();
  summaryBody.dataset.run = '';
}

function askSummary() {
  const run = current.run;
  if (!summaryBox.open || !current.shown || !run || summaryAsked === run.id) return;
  summaryAsked = run.id;
  summaryBody.replaceChildren(t('summary-wait'));
  // The listing's name in the rebuild's error, edited (as "Save MIDI file" names it).
  send({ type: 'summary', run: run.id, name: saveName(true) });
}

export function summaryAfterListing() {
  askSummary();
}

// The lines were edited: the summary of the edited song, now if the panel
// is open, else when it opens.
export function summaryAfterEdit() {
  summaryAsked = 0;
  askSummary();
}

const summaryEl = (tag, text, cls) => {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
};

// A summaryTable of rows: [[field, value], ...] each, under the headings given.
function summaryTable(heads, rows, name) {
  const tbl = summaryEl('table');
  tbl.dataset.table = name;
  const tr = summaryEl('tr');
  for (const h of heads) tr.append(summaryEl('th', t(h)));
  tbl.append(tr);
  for (const r of rows) {
    const row = summaryEl('tr');
    for (const [field, value] of r) {
      const td = summaryEl('td', value);
      td.dataset.field = field;
      row.append(td);
    }
    tbl.append(row);
  }
  return tbl;
}

function summaryLine(label, text, field) {
  const p = summaryEl('p');
  const b = summaryEl('strong', `${t(label)}: `);
  const v = summaryEl('span', text);
  v.dataset.field = field;
  p.append(b, v);
  return p;
}

// The figures of the file, in the page's language.
function renderSummary() {
  if (!summaryShown) return;
  const s = summaryShown.figures;
  const parts = [];
  if (s.format !== undefined) {
    parts.push(summaryLine('summary-header', t('summary-header-text', s.format, s.division, s.tracks.length), 'header'));
    parts.push(summaryLine('summary-length', t('summary-length-text', s.ticks, s.bars, s.seconds), 'length'));
    parts.push(summaryLine('summary-tempos', s.tempos.map((x) => t('summary-tempo', x.bpm, x.tick)).join(', ') || t('summary-none'), 'tempos'));
    parts.push(
      summaryLine(
        'summary-time',
        s.time_signatures.map((x) => t('summary-at-bar', `${x.numerator}/${x.denominator ?? '?'}`, x.bar ?? '?', x.tick)).join(', ') ||
          t('summary-none-44'),
        'time',
      ),
    );
    parts.push(summaryLine('summary-keys', s.key_signatures.map((x) => t('summary-at-tick', x.key, x.tick)).join(', ') || t('summary-none'), 'keys'));
    parts.push(summaryEl('h3', t('summary-channels')));
    parts.push(
      summaryTable(
        ['summary-channel', 'summary-programs', 'summary-notes', 'summary-range'],
        s.channels.map((c) => [
          ['channel', c.port !== undefined ? `${c.channel} (${t('summary-port', c.port)})` : c.channel],
          ['programs', c.programs.map((p) => `${p.program} (${p.bank_msb}/${p.bank_lsb})${p.name ? ` ${p.name}` : ''}`).join(', ')],
          ['notes', c.notes],
          ['range', c.lowest ? `${c.lowest.name} – ${c.highest.name}` : ''],
        ]),
        'channels',
      ),
    );
    parts.push(summaryEl('h3', t('summary-tracks')));
    parts.push(
      summaryTable(
        ['summary-track', 'summary-name', 'summary-events', 'summary-notes', 'summary-track-channels'],
        s.tracks.map((x) => [
          ['number', x.number],
          ['name', x.name],
          ['events', x.events],
          ['notes', x.notes],
          ['channels', x.channels.join(', ')],
        ]),
        'tracks',
      ),
    );
    if (s.exclusive.length)
      parts.push(summaryLine('summary-exclusive', s.exclusive.map((x) => (x.count > 1 ? `${x.name} (${x.count})` : x.name)).join(', '), 'exclusive'));
    for (const w of s.warnings) parts.push(summaryLine('summary-warning', w, 'warning'));
  }
  if (s.error) parts.push(summaryLine('summary-error', s.error, 'error'));
  summaryBody.replaceChildren(...parts);
  summaryBody.dataset.run = String(summaryShown.run);
}

// The worker's summary of a run.
export function takeSummary(msg) {
  if (!current.run || msg.run !== current.run.id) return;
  summaryShown = { run: msg.run, figures: JSON.parse(msg.json) };
  renderSummary();
}

// The panel again in the page's language.
export function saySummary() {
  renderSummary();
}

summaryBox.addEventListener('toggle', askSummary);
