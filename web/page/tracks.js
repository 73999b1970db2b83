// The track list: each track's number, name and line count; a click shows
// the track's first line at the top of the rows.
import { $ } from './dom.js';
import { t } from './strings.js';
import { current } from './current.js';
import { showLine } from './rows.js';
import { pickTracks } from './pick.js';

const tracksList = $('tracks');

export function clearTracks() {
  tracksList.replaceChildren();
}

// The tracks of the listing shown.
export function showTracks() {
  const items = current.shown.tracks.map((track) => {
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
    b.addEventListener('click', () => showLine(track.line));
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
  pickTracks(current.shown.tracks);
}
