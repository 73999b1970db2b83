// The selection by the song's events: kinds, channels and tracks, each a
// set of boxes, which the filter combines with its text (filter.js).  The
// worker's View decides which lines a selection keeps, as trovink-utf8's
// --kind, --channel and --track do (song/line_selection.h); this module
// only says which boxes are checked.
import { $ } from './dom.js';
import { t } from './strings.js';

const kindsBox = $('pick-kinds');
const channelsBox = $('pick-channels');
const tracksBox = $('pick-tracks');
const pickCount = $('pick-count');

// The View's kinds, by bit (view.h's Picked).
const KINDS = ['note', 'control', 'program', 'pressure', 'bend', 'exclusive', 'meta', 'text', 'tempo', 'system'];

let onChange = null;
export function onPickChange(f) {
  onChange = f;
}

function box(value, label, key) {
  const l = document.createElement('label');
  const input = document.createElement('input');
  input.type = 'checkbox';
  input.value = value;
  input.addEventListener('change', () => {
    sayPick();
    if (onChange) onChange();
  });
  const span = document.createElement('span');
  if (key) span.dataset.text = key;
  span.textContent = key ? t(key) : label;
  l.append(input, ' ', span);
  return l;
}

kindsBox.append(...KINDS.map((kind, i) => box(String(i), '', `kind-${kind}`)));
channelsBox.append(...Array.from({ length: 16 }, (_, c) => box(String(c), String(c))));

// The tracks of the listing shown, by the numbers the listing gives them;
// those checked stay checked.
export function pickTracks(tracks) {
  const checked = new Set([...tracksBox.querySelectorAll('input:checked')].map((e) => e.value));
  tracksBox.replaceChildren(
    ...tracks.map((track) => {
      const l = box(track.number, track.number);
      l.firstChild.checked = checked.has(track.number);
      return l;
    }),
  );
  sayPick();
}

const checked = (parent) => [...parent.querySelectorAll('input:checked')].map((e) => e.value);

// The selection as the worker takes it: {kinds, channels, tracks}.
export function picked() {
  let kinds = 0;
  let channels = 0;
  for (const v of checked(kindsBox)) kinds |= 1 << Number(v);
  for (const v of checked(channelsBox)) channels |= 1 << Number(v);
  return { kinds, channels, tracks: checked(tracksBox).join(',') };
}

export const pickAny = (p) => p.kinds !== 0 || p.channels !== 0 || p.tracks !== '';
export const samePick = (a, b) => a.kinds === b.kinds && a.channels === b.channels && a.tracks === b.tracks;

// How many boxes are checked, beside the panel's name.
export function sayPick() {
  const n = checked(kindsBox).length + checked(channelsBox).length + checked(tracksBox).length;
  pickCount.textContent = n ? t('pick-count', n) : '';
}

$('pick-clear').addEventListener('click', () => {
  const any = pickAny(picked());
  for (const e of document.querySelectorAll('#pick input:checked')) e.checked = false;
  sayPick();
  if (any && onChange) onChange();
});
