// The picture of the song beside the listing: a lane for each track with
// its notes, lanes for the tempo, the time signatures, the markers, the
// lyrics and the exclusive messages, and rulers of bars and clock time.
// The worker's View reads the song and makes each frame (view.h: the notes
// by pixel column, the points and marks with their texts); this module only
// lays the lanes out and paints what a frame holds, zooms and pans, and
// links the picture with the listing: a click on a note or a mark shows its
// line, the line selected shows as the picture's cursor.  A note under the
// pointer (or tapped) tells what it is in its tip, from the View's texts.
// In format 2 each track has its own tempo map and signatures: the rulers,
// the tempo and the signatures are those of the track of the line selected
// (track 0 before one is).
//
// What it drew is on the canvas's box for tests: data-notes (each track's
// notes), data-lanes (each lane's name, kind, place and keys), data-from
// and data-to (the ticks shown), data-gutter and data-plot (where the
// ticks are drawn, CSS pixels), data-cursor (the tick of the line
// selected), data-ruler (the track whose time line the rulers show),
// data-bars (the ticks of the bars marked),
// data-tip (the tip's text, while it shows), data-state ("waiting", "drawing", "drawn"), data-run,
// data-scheme ("light", "dark", "forced"); and for the benchmark
// data-drawn-ms (from the file chosen to its first frame drawn),
// data-read-ms (the worker's reading of the lines), data-view and
// data-drawn-view (the view asked for last and the one drawn), data-input-at
// and data-drawn-at (the last input's time and its drawing's end),
// data-frame-ms and data-draw-ms (the worker's frame, its painting).
import { $ } from './dom.js';
import { t } from './strings.js';
import { send } from './link.js';
import { current } from './current.js';
import { target } from './edit.js';
import { onRender } from './rows.js';
import { showListingLine } from './filter.js';

const pictureBox = $('picture-box');
const canvas = $('picture-canvas');
const tip = $('picture-tip');
const ctx = canvas.getContext('2d', { alpha: false });

// The View's lanes of points (picture.h) and kinds of marks.
const SIGNATURES = 0;
const MARKERS = 1;
const LYRICS = 2;
const EXCLUSIVE = 3;
const KEYS = 4;
const POINT_FIELDS = 7;
const BAR = 0;
const BEAT = 1;
const CLOCK = 2;

let info = null; // the worker's picture: {tracks, last, division, smpte, bpm, perTrack, points}
let run = 0; // the run it is of
let frame = null; // the last frame drawn
let want = null; // {from, to}: the ticks to show (the frame drawn has its own)
let views = 0; // a new number for each view asked for
let frameAsked = false; // a frame is on its way
let again = false; // and another is wanted after it
let cursor = null; // the line selected: {row, tick, track, key, start, end}
let cursorRow = -1; // the row asked about
let layout = null;
let firstDrawn = false;

// --- colours -----------------------------------------------------------------------------

let colours = null;
const probe = document.createElement('span');
probe.className = 'picture-probe';

// The colours of the scheme in force (style.css's --pic-* properties), as
// CSS colours and as the pixels of a note of each channel.
function readColours() {
  pictureBox.append(probe);
  const style = getComputedStyle(pictureBox);
  const resolve = (name) => {
    probe.style.color = style.getPropertyValue(name).trim() || 'black';
    return getComputedStyle(probe).color;
  };
  const rgb = (css) => (css.match(/[\d.]+/g) || ['0', '0', '0']).slice(0, 3).map(Number);
  const pixel = ([r, g, b]) => (255 << 24) | (Math.round(b) << 16) | (Math.round(g) << 8) | Math.round(r);
  const c = {
    bg: resolve('--pic-bg'),
    lane: resolve('--pic-lane'),
    ink: resolve('--pic-ink'),
    muted: resolve('--pic-muted'),
    grid: resolve('--pic-grid'),
    cursor: resolve('--pic-cursor'),
    tempo: resolve('--pic-tempo'),
  };
  const ink = rgb(c.ink);
  c.channels = [];
  c.onsets = [];
  for (let ch = 0; ch < 16; ch++) {
    const colour = rgb(resolve(`--pic-ch${ch}`));
    c.channels.push(pixel(colour));
    // Where a note begins: its colour toward the ink.
    c.onsets.push(pixel(colour.map((v, i) => v * 0.55 + ink[i] * 0.45)));
  }
  c.lanePixels = [pixel(rgb(c.bg)), pixel(rgb(c.lane))];
  probe.remove();
  const forced = matchMedia('(forced-colors: active)').matches;
  pictureBox.dataset.scheme = forced ? 'forced' : matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  return c;
}

for (const query of ['(prefers-color-scheme: dark)', '(forced-colors: active)'])
  matchMedia(query).addEventListener('change', () => {
    colours = null;
    draw();
  });

// --- lanes -----------------------------------------------------------------------------

// The lanes for the box's size: [{kind, name, y, h, track?, lowest?, highest?}]
// in CSS pixels, the gutter of their names and the width drawn in.
function lay() {
  const width = pictureBox.clientWidth;
  const height = pictureBox.clientHeight;
  const narrow = width < 560;
  const gutter = Math.round(Math.min(narrow ? 76 : 132, width * 0.3));
  const small = narrow ? 11 : 14;
  const lanes = [];
  let y = 0;
  const add = (kind, name, h, extra = {}) => {
    lanes.push({ kind, name, y, h, ...extra });
    y += h;
  };
  add('ruler', t('lane-bars'), small + 1);
  add('clock', t('lane-time'), small + 1);
  if (info && !info.smpte) add('tempo', t('lane-tempo'), narrow ? 18 : 30);
  if (info && !info.smpte) add('signatures', t('lane-signatures'), small - 1);
  if (info && info.points[KEYS]) add('keys', t('lane-keys'), small - 1);
  if (info && info.points[MARKERS]) add('markers', t('lane-markers'), small - 1);
  if (info && info.points[LYRICS]) add('lyrics', t('lane-lyrics'), small - 1);
  if (info && info.points[EXCLUSIVE]) add('exclusive', t('lane-exclusive'), small - 3);
  const tracks = info ? info.tracks : [];
  // The tracks share what is left: those with notes alike, the others a
  // thin lane each.
  const playing = tracks.filter((tr) => tr.notes > 0).length;
  const quiet = tracks.length - playing;
  const left = Math.max(0, height - y);
  const thin = Math.max(1, Math.min(small, playing ? left / (tracks.length * 3) : left / Math.max(1, quiet)));
  const each = playing ? Math.max(1, (left - quiet * thin) / playing) : 0;
  let at = y;
  tracks.forEach((tr, i) => {
    const h = tr.notes > 0 ? each : thin;
    const top = Math.round(at);
    at += h;
    lanes.push({ kind: 'track', name: t('lane-track', tr.number, tr.name), y: top, h: Math.round(at) - top, track: i, lowest: tr.lowest, highest: tr.highest });
  });
  return { width, height, gutter, plot: Math.max(1, width - gutter), lanes, notesTop: Math.round(y), dpr: window.devicePixelRatio || 1 };
}

// --- frames ----------------------------------------------------------------------------

const whole = () => ({ from: 0, to: info ? info.end : 1 });
const shortest = () => Math.max(8, info && info.division ? info.division / 4 : 8);

// What the worker is asked to draw of `v`: as many columns as the plot has
// pixels, and for each track's grid as many rows as its lane at most.
function frameView(v) {
  const heights = layout.lanes.filter((l) => l.kind === 'track' && l.lowest >= 0).map((l) => Math.floor(l.h * layout.dpr));
  pictureBox.dataset.view = String(++views);
  return {
    gen: views,
    from: v.from,
    to: v.to,
    width: Math.max(1, Math.min(8192, Math.round(layout.plot * layout.dpr))),
    spacing: Math.round(64 * layout.dpr),
    rows: heights.length ? Math.max(1, Math.min(...heights)) : 0,
    ruler: ruler(),
  };
}

// The track whose time line the rulers show: in format 2 the line
// selected's, else (and before one is) the first.
const ruler = () => (info && info.perTrack && cursor && cursor.track > 0 ? cursor.track : 0);

function askFrame() {
  if (!info || !want) return;
  pictureBox.dataset.view = String(views + 1);
  if (frameAsked) {
    again = true;
    return;
  }
  frameAsked = true;
  send({ type: 'frame', view: frameView(want) });
}

// A new listing: no picture until the worker's comes.
export function forgetPicture() {
  info = frame = want = cursor = null;
  cursorRow = -1;
  frameAsked = again = false;
  firstDrawn = false;
  hideTip();
  delete pictureBox.dataset.notes;
  delete pictureBox.dataset.cursor;
  pictureBox.dataset.state = 'waiting';
  pictureBox.dataset.run = '';
  draw();
}

// The listing is shown (or edited): the picture of its lines, whole or as
// it was zoomed.
export function pictureAfterListing() {
  pictureAgain(true);
}

export function pictureAgain(fit = false) {
  if (!current.run || !current.shown) return;
  run = current.run.id;
  layout = lay();
  pictureBox.dataset.state = 'waiting';
  frameAsked = true;
  again = false;
  // The whole song, as long as the worker finds it; or the ticks shown.
  send({ type: 'picture', run, view: { ...frameView(want || { from: 0, to: 1 }), whole: fit || !want } });
  cursorRow = -1;
}

// The worker's picture and its first frame.
export function takePicture(msg) {
  if (!current.run || msg.run !== current.run.id) return;
  info = msg.info;
  if (msg.frame.whole) want = whole();
  pictureBox.dataset.notes = info.tracks.map((tr) => tr.notes).join(',');
  pictureBox.dataset.readMs = msg.ms.toFixed(1);
  layout = lay();
  // The lanes changed the plot's width: a frame of the new one.
  if (Math.round(layout.plot * layout.dpr) !== msg.frame.width) again = true;
  takeFrame(msg);
  followCursor();
}

export function takeFrame(msg) {
  if (!info) return;
  frame = msg.frame;
  frameAsked = false;
  const t0 = performance.now();
  draw();
  if (msg.type === 'frame') pictureBox.dataset.frameMs = msg.ms.toFixed(1);
  pictureBox.dataset.drawMs = (performance.now() - t0).toFixed(1);
  if (again) {
    again = false;
    askFrame();
  }
}

// --- drawing ---------------------------------------------------------------------------

// Where a tick is drawn, and the tick drawn at a place: by the ticks of the
// frame drawn (the view asked for may be a newer one).
const x = (tick) => layout.gutter + ((tick - frame.from) / (frame.to - frame.from)) * layout.plot;
const tickAt = (px) => frame.from + ((px - layout.gutter) / layout.plot) * (frame.to - frame.from);

// Drawing inside the plot, or the gutter, only.
function clipped(left, width, paint) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, 0, width, layout.height);
  ctx.clip();
  paint();
  ctx.restore();
}

function draw() {
  if (!layout) layout = lay();
  const { width, height, dpr } = layout;
  const w = Math.max(1, Math.round(width * dpr));
  const h = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  if (!colours) colours = readColours();
  const c = colours;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = c.bg;
  ctx.fillRect(0, 0, w, h);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  const font = layout.width < 560 ? 10 : 11;
  ctx.font = `${font}px system-ui, sans-serif`;
  ctx.textBaseline = 'middle';
  if (!info || !frame || !want) {
    ctx.fillStyle = c.muted;
    ctx.fillText(current.shown ? t('picture-wait') : t('picture-empty'), 8, Math.min(height / 2, 24));
    return;
  }
  const fit = frame.width === Math.round(layout.plot * dpr) && frame.from === want.from && frame.to === want.to;
  drawNotes(c);
  clipped(layout.gutter, layout.plot, () => {
    drawLanes(c);
    drawMarks(c);
    drawPoints(c);
    drawTempo(c);
    drawCursor(c);
  });
  clipped(0, layout.gutter, () => drawNames(c, font));
  pictureBox.dataset.from = String(Math.round(frame.from));
  pictureBox.dataset.to = String(Math.round(frame.to));
  pictureBox.dataset.gutter = String(layout.gutter);
  pictureBox.dataset.plot = String(layout.plot);
  pictureBox.dataset.ruler = String(frame.ruler || 0);
  pictureBox.dataset.bars = frame.markTexts.map((_, i) => (frame.marks[i * 4] === BAR ? frame.marks[i * 4 + 1] : -1)).filter((k) => k >= 0).join(',');
  pictureBox.dataset.lanes = JSON.stringify(
    layout.lanes.map((l) => ({ name: l.name, kind: l.kind, y: l.y, h: l.h, ...(l.kind === 'track' ? { track: l.track, lowest: l.lowest, highest: l.highest } : {}) })),
  );
  pictureBox.dataset.drawnView = String(frame.gen);
  pictureBox.dataset.drawnAt = String(performance.now());
  pictureBox.dataset.state = fit ? 'drawn' : 'drawing';
  if (!firstDrawn && fit) {
    firstDrawn = true;
    pictureBox.dataset.run = String(run);
    if (current.run) pictureBox.dataset.drawnMs = (performance.now() - current.run.started).toFixed(1);
  }
}

// The notes: each track's grid by column, its rows spread over the lane's
// pixel rows (a pixel left between them where they are high enough).
function drawNotes(c) {
  const dpr = layout.dpr;
  const tracks = layout.lanes.filter((l) => l.kind === 'track');
  if (!tracks.length) return;
  const top = Math.round(layout.notesTop * dpr);
  const bottom = Math.round(layout.height * dpr);
  const left = Math.round(layout.gutter * dpr);
  const width = Math.min(frame.width, canvas.width - left);
  if (bottom <= top || width <= 0) return;
  const image = ctx.createImageData(width, bottom - top);
  const pixels = new Uint32Array(image.data.buffer);
  const grid = frame.grid;
  for (const lane of tracks) {
    const y0 = Math.round(lane.y * dpr) - top;
    const y1 = Math.min(bottom - top, Math.round((lane.y + lane.h) * dpr) - top);
    const h = y1 - y0;
    const bg = c.lanePixels[lane.track % 2];
    const rows = frame.rows[lane.track] || 0;
    const gap = rows && h / rows >= 4;
    for (let y = y0; y < y1; y++) {
      const row = pixels.subarray(y * width, (y + 1) * width);
      row.fill(bg);
      if (!rows) continue;
      // The grid's rows of this pixel row: one, or more where the grid was
      // made for a lower lane.
      const r0 = Math.floor(((y - y0) * rows) / h);
      const r1 = Math.max(r0 + 1, Math.floor(((y + 1 - y0) * rows) / h));
      if (gap && Math.floor(((y + 1 - y0) * rows) / h) > r0) continue; // the last pixel row of a grid row
      for (let r = r0; r < r1 && r < rows; r++) {
        const cells = frame.grids[lane.track] + r * frame.width;
        for (let col = 0; col < width; col++) {
          const v = grid[cells + col];
          if (v) row[col] = v & 0x40 ? c.onsets[(v & 0x3f) - 1] : c.channels[(v & 0x3f) - 1];
        }
      }
    }
  }
  ctx.putImageData(image, left, top);
}

// The grounds of the lanes above the tracks', every other one, and the line
// under the rulers.
function drawLanes(c) {
  ctx.fillStyle = c.lane;
  layout.lanes.forEach((lane, i) => {
    if (lane.kind !== 'track' && i > 1 && i % 2) ctx.fillRect(layout.gutter, lane.y, layout.plot, lane.h);
  });
  ctx.fillStyle = c.grid;
  const clock = layout.lanes[1];
  ctx.fillRect(layout.gutter, clock.y + clock.h - 1, layout.plot, 1);
}

// The rulers: bars (a line down the picture), beats, clock time.
function drawMarks(c) {
  const k = frame.marks;
  const bars = layout.lanes[0];
  const clock = layout.lanes[1];
  let lastBar = -Infinity;
  let lastClock = -Infinity;
  for (let i = 0; i < frame.markTexts.length; i++) {
    const kind = k[i * 4];
    const at = Math.round(x(k[i * 4 + 1])) + 0.5;
    if (at < layout.gutter || at > layout.width) continue;
    const label = frame.markTexts[i];
    if (kind === BAR) {
      ctx.fillStyle = c.grid;
      ctx.fillRect(at - 0.5, bars.y + 2, 1, layout.height - bars.y - 2);
      if (at - lastBar > ctx.measureText(label).width + 6 || lastBar < 0) {
        ctx.fillStyle = c.ink;
        ctx.fillText(label, at + 3, bars.y + bars.h / 2);
        lastBar = at;
      }
    } else if (kind === BEAT) {
      ctx.fillStyle = c.grid;
      ctx.fillRect(at - 0.5, bars.y + bars.h - 4, 1, 4);
    } else if (kind === CLOCK) {
      ctx.fillStyle = c.muted;
      ctx.fillRect(at - 0.5, clock.y + clock.h - 5, 1, 4);
      if (at - lastClock > ctx.measureText(label).width + 6) {
        ctx.fillText(label, at + 3, clock.y + clock.h / 2 - 1);
        lastClock = at;
      }
    }
  }
}

const POINT_LANES = { [SIGNATURES]: 'signatures', [MARKERS]: 'markers', [LYRICS]: 'lyrics', [EXCLUSIVE]: 'exclusive', [KEYS]: 'keys' };
const laneOf = (kind) => layout.lanes.find((l) => l.kind === kind);

// The points: a tick each, and for the texts their label where it fits
// before the next one.
function drawPoints(c) {
  const p = frame.points;
  const dpr = layout.dpr;
  const labelEnd = {};
  for (let i = 0; i < frame.pointTexts.length; i++) {
    const lane = laneOf(POINT_LANES[p[i * POINT_FIELDS]]);
    if (!lane) continue;
    const at = layout.gutter + (p[i * POINT_FIELDS + 1] + 0.5) / dpr;
    ctx.fillStyle = c.muted;
    ctx.fillRect(Math.round(at * dpr) / dpr, lane.y + 1, Math.max(1, 1 / dpr), lane.h - 2);
    if (lane.kind === 'exclusive') continue;
    const text = frame.pointTexts[i];
    if (at < (labelEnd[lane.kind] ?? -Infinity) + 4) continue;
    ctx.fillStyle = c.ink;
    ctx.fillText(text, at + 3, lane.y + lane.h / 2);
    labelEnd[lane.kind] = at + 3 + ctx.measureText(text).width;
  }
}

// The tempo: each column's lowest to highest BPM, between the song's.
function drawTempo(c) {
  const lane = laneOf('tempo');
  if (!lane) return;
  const [low, high] = info.bpm;
  const span = high - low;
  const yOf = (bpm) => lane.y + lane.h - 3 - (span > 0 ? ((bpm - low) / span) * (lane.h - 6) : (lane.h - 6) / 2);
  const dpr = layout.dpr;
  ctx.fillStyle = c.tempo;
  ctx.beginPath();
  const tempo = frame.tempo;
  for (let col = 0; col < frame.width; col++) {
    const a = tempo[2 * col];
    if (Number.isNaN(a)) continue;
    const top = yOf(tempo[2 * col + 1]);
    const bottom = yOf(a);
    ctx.rect(layout.gutter + col / dpr, top - 1, 1 / dpr, Math.max(1.5, bottom - top + 1));
  }
  ctx.fill();
}

// The line selected: a line down the picture at its tick, and its note
// outlined.
function drawCursor(c) {
  if (!cursor || cursor.tick < 0) return;
  const at = Math.round(x(cursor.tick) * layout.dpr) / layout.dpr;
  if (at < layout.gutter || at > layout.width) return;
  ctx.fillStyle = c.cursor;
  ctx.fillRect(at - 0.5, layout.lanes[0].y, Math.max(1, 2 / layout.dpr), layout.height);
  if (cursor.key < 0) return;
  const lane = layout.lanes.find((l) => l.kind === 'track' && l.track === cursor.track);
  if (!lane || lane.lowest < 0) return;
  const keys = lane.highest - lane.lowest + 1;
  const top = lane.y + ((lane.highest - cursor.key) * lane.h) / keys;
  const end = Math.min(layout.width, Math.max(at + 3, x(cursor.end)));
  ctx.strokeStyle = c.cursor;
  ctx.lineWidth = 2;
  ctx.strokeRect(at - 1, top - 1.5, end - at + 2, Math.max(3, lane.h / keys) + 3);
}

// The lanes' names, in the gutter, where the lane is high enough for them
// (else they show when the pointer rests on the lane's gutter).
function drawNames(c, font) {
  ctx.fillStyle = c.bg;
  ctx.fillRect(0, 0, layout.gutter, layout.height);
  ctx.fillStyle = c.grid;
  ctx.fillRect(layout.gutter - 1, 0, 1, layout.height);
  const tempo = laneOf('tempo');
  const bpm = (v) => String(Math.round(v * 10) / 10);
  const range = info.bpm[1] > 0 ? (info.bpm[0] === info.bpm[1] ? bpm(info.bpm[0]) : `${bpm(info.bpm[0])}–${bpm(info.bpm[1])}`) : '';
  for (const lane of layout.lanes) {
    if (lane.h < 8) continue;
    ctx.fillStyle = lane.kind === 'track' ? c.ink : c.muted;
    ctx.font = `${Math.min(font, Math.floor(lane.h) - 1)}px system-ui, sans-serif`;
    // A low tempo lane: its range alone.
    const name = lane === tempo && lane.h < 2 * font + 6 && range ? `${range} BPM` : lane.name;
    ctx.fillText(name, 4, lane.y + Math.min(lane.h, font + 4) / 2);
  }
  if (tempo && range && tempo.h >= 2 * font + 6) {
    ctx.font = `${font - 1}px system-ui, sans-serif`;
    ctx.fillStyle = c.muted;
    ctx.fillText(range, 4, tempo.y + tempo.h - 7);
  }
}

// --- the cursor --------------------------------------------------------------------------

// After each drawing of the rows: where the line selected stands.
function followCursor() {
  if (!info) return;
  const row = target();
  if (row === cursorRow) return;
  cursorRow = row;
  if (row < 0) {
    const ruled = frame && frame.ruler;
    cursor = null;
    delete pictureBox.dataset.cursor;
    draw();
    if (ruled) askFrame(); // the first track's rulers again
  } else send({ type: 'place', row });
}

export function takePlace(msg) {
  if (msg.row !== cursorRow || !info) return;
  cursor = msg;
  pictureBox.dataset.cursor = msg.tick < 0 ? '' : String(msg.tick);
  pictureBox.dataset.cursorRow = String(msg.row);
  // Outside the ticks shown: the picture moves to it.
  if (msg.tick >= 0 && want && (msg.tick < want.from || msg.tick > want.to)) {
    const span = want.to - want.from;
    setView(msg.tick - span / 2, span);
  } else if (frame && ruler() !== (frame.ruler || 0)) {
    // Another track's time line (format 2): its rulers.
    draw();
    askFrame();
  } else draw();
}

onRender(followCursor);

// --- zoom and pan ------------------------------------------------------------------------

function setView(from, span) {
  if (!info) return;
  const full = whole();
  span = Math.min(full.to - full.from, Math.max(shortest(), span));
  from = Math.min(Math.max(full.from, from), full.to - span);
  if (want && from === want.from && from + span === want.to) return;
  want = { from, to: from + span };
  askFrame();
}

// Zooms by `factor` (below 1: in) around the tick at CSS x `at`.
function zoom(factor, at = layout.gutter + layout.plot / 2) {
  if (!want) return;
  const span = want.to - want.from;
  const anchor = want.from + ((at - layout.gutter) / layout.plot) * span;
  const next = Math.min(whole().to, Math.max(shortest(), span * factor));
  setView(anchor - ((at - layout.gutter) / layout.plot) * next, next);
}

function pan(pixels) {
  if (!want) return;
  const span = want.to - want.from;
  setView(want.from - (pixels / layout.plot) * span, span);
}

// The time of the input that asked for the view (for the benchmark: to the
// end of its drawing).
const inputAt = (event) => {
  pictureBox.dataset.inputAt = String(event.timeStamp);
};

pictureBox.addEventListener(
  'wheel',
  (event) => {
    if (!want) return;
    event.preventDefault();
    inputAt(event);
    const unit = event.deltaMode === 1 ? 16 : event.deltaMode === 2 ? layout.height : 1;
    const rect = pictureBox.getBoundingClientRect();
    if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) pan(-(event.deltaX || event.deltaY) * unit);
    else zoom(Math.exp(event.deltaY * unit * 0.002), event.clientX - rect.left);
  },
  { passive: false },
);

pictureBox.addEventListener('keydown', (event) => {
  if (!want || event.ctrlKey || event.metaKey || event.altKey) return;
  inputAt(event);
  const step = layout.plot / 8;
  if (event.key === '+' || event.key === '=') zoom(1 / 1.5);
  else if (event.key === '-' || event.key === '_') zoom(1.5);
  else if (event.key === 'ArrowLeft') pan(step);
  else if (event.key === 'ArrowRight') pan(-step);
  else if (event.key === 'Home') setView(0, want.to - want.from);
  else if (event.key === 'End') setView(Infinity, want.to - want.from);
  else if (event.key === '0') setView(0, Infinity);
  else return;
  event.preventDefault();
});

$('zoom-in').addEventListener('click', () => zoom(1 / 1.5));
$('zoom-out').addEventListener('click', () => zoom(1.5));
$('zoom-fit').addEventListener('click', () => setView(0, Infinity));

// Pointers: one drags (pans), two pinch (zoom); a press that hardly moves
// is a click.
const pointers = new Map(); // id -> {x, y}
let press = null; // {x, y, time, moved}
let pinch = null; // {distance, middle, view}

const local = (event) => {
  const rect = pictureBox.getBoundingClientRect();
  return { x: event.clientX - rect.left, y: event.clientY - rect.top };
};

pictureBox.addEventListener('pointerdown', (event) => {
  if (event.button !== 0 || !want) return;
  try {
    pictureBox.setPointerCapture(event.pointerId);
  } catch {
    // A pointer the browser does not know (a made-up event): not captured.
  }
  pointers.set(event.pointerId, local(event));
  if (pointers.size === 1) press = { ...local(event), moved: false };
  else {
    press = null;
    const [a, b] = [...pointers.values()];
    pinch = { distance: Math.hypot(a.x - b.x, a.y - b.y) || 1, middle: (a.x + b.x) / 2, view: { ...want } };
  }
  hideTip();
});

pictureBox.addEventListener('pointermove', (event) => {
  const p = local(event);
  if (!pointers.has(event.pointerId)) {
    if (event.pointerType === 'mouse' && !event.buttons) hover(p);
    return;
  }
  const before = pointers.get(event.pointerId);
  pointers.set(event.pointerId, p);
  inputAt(event);
  if (pointers.size === 1 && press) {
    if (!press.moved && Math.hypot(p.x - press.x, p.y - press.y) < 4) return;
    press.moved = true;
    pan(p.x - before.x);
  } else if (pinch && pointers.size === 2) {
    const [a, b] = [...pointers.values()];
    const distance = Math.hypot(a.x - b.x, a.y - b.y) || 1;
    const middle = (a.x + b.x) / 2;
    const span = (pinch.view.to - pinch.view.from) * (pinch.distance / distance);
    const anchor = pinch.view.from + ((pinch.middle - layout.gutter) / layout.plot) * (pinch.view.to - pinch.view.from);
    setView(anchor - ((middle - layout.gutter) / layout.plot) * span, span);
  }
});

function release(event) {
  if (!pointers.delete(event.pointerId)) return;
  if (pointers.size < 2) pinch = null;
  if (event.type === 'pointerup' && press && !press.moved && pointers.size === 0) click(local(event));
  if (pointers.size === 0) press = null;
}
pictureBox.addEventListener('pointerup', release);
pictureBox.addEventListener('pointercancel', release);
pictureBox.addEventListener('pointerleave', (event) => {
  // WebKit says the mouse leaves when a press's capture ends, though it is
  // still over the box: only a pointer outside it has left.
  const p = local(event);
  const inside = p.x >= 0 && p.y >= 0 && p.x < pictureBox.clientWidth && p.y < pictureBox.clientHeight;
  if (event.pointerType === 'mouse' && !pointers.size && !inside) hideTip();
});

const laneAt = (y) => layout.lanes.find((l) => y >= l.y && y < l.y + l.h);

// The frame's point of a lane nearest to x, within a few pixels.
function pointAt(lane, px) {
  const kind = Number(Object.keys(POINT_LANES).find((k) => POINT_LANES[k] === lane.kind));
  let best = -1;
  let distance = 6;
  for (let i = 0; i < frame.pointTexts.length; i++) {
    if (frame.points[i * POINT_FIELDS] !== kind) continue;
    const d = Math.abs(layout.gutter + (frame.points[i * POINT_FIELDS + 1] + 0.5) / layout.dpr - px);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

// What the worker is asked of the note nearest to a place in a track's
// lane: a few pixels around it.
function noteNear(lane, p) {
  const keys = lane.highest - lane.lowest + 1;
  const key = lane.highest - Math.floor(((p.y - lane.y) / lane.h) * keys);
  const near = Math.max(1, Math.ceil((3 * keys) / lane.h));
  const slack = (3 / layout.plot) * (frame.to - frame.from);
  const at = tickAt(p.x);
  return { track: lane.track, from: at - slack, to: at + slack, at, low: key - near, high: key + near, key };
}

let picks = 0; // the clicks' questions
let hovers = 0; // the hovers'
let tipAt = null; // where the note asked about was
// A hover's question on its way, and the place of the next one.
let hoverAsked = false;
let hoverNext = null;

// A click on a note or a point shows its line in the listing (and a note's
// tip what it is: a tap shows it so).
function click(p) {
  if (!frame || p.x < layout.gutter) return;
  pictureBox.focus({ preventScroll: true });
  const lane = laneAt(p.y);
  if (!lane) return;
  if (lane.kind === 'track') {
    if (lane.lowest < 0) return;
    send({ type: 'pick', gen: ++picks, ...noteNear(lane, p), tell: true });
    tipAt = p;
  } else if (Object.values(POINT_LANES).includes(lane.kind)) {
    const i = pointAt(lane, p.x);
    if (i >= 0) showListingLine(frame.points[i * POINT_FIELDS + 3]);
  }
}

export function takePicked(msg) {
  if (msg.hover) {
    hoverAsked = false;
    if (hoverNext) {
      const p = hoverNext;
      hoverNext = null;
      hover(p);
      return;
    }
    if (msg.gen !== hovers) return;
  } else {
    if (msg.gen !== picks) return;
    if (msg.row >= 0) showListingLine(msg.row);
  }
  if (msg.note && tipAt) {
    const n = msg.note;
    const seconds = n.ms >= 0 ? (n.ms / 1000).toFixed(3) : '';
    showTip(t('tip-note', n.name, n.channel.toString(16), n.velocity, n.bars, n.clock, n.end - n.start, seconds), tipAt, null);
  } else if (msg.hover) hideTip();
}

// Hovering over a point names it, over a note tells what it is (the
// worker's answer), and over a lane's gutter names the lane.
function hover(p) {
  if (!frame) return;
  const lane = laneAt(p.y);
  const note = lane && lane.kind === 'track' && lane.lowest >= 0 && p.x >= layout.gutter;
  if (!note) {
    // A note's answer still on its way is of no more use.
    ++hovers;
    hoverNext = null;
  }
  if (lane && p.x < layout.gutter) {
    showTip(lane.name, p, lane);
  } else if (note) {
    // One question at a time: the pointer's latest place after it.
    if (hoverAsked) {
      hoverNext = p;
      return;
    }
    hoverAsked = true;
    tipAt = p;
    send({ type: 'pick', gen: ++hovers, ...noteNear(lane, p), tell: true, hover: true });
  } else {
    const i = lane && Object.values(POINT_LANES).includes(lane.kind) ? pointAt(lane, p.x) : -1;
    if (i < 0) {
      hideTip();
      return;
    }
    const count = frame.points[i * POINT_FIELDS + 2];
    showTip(frame.pointTexts[i] + (count > 1 ? ` ${t('tip-more', count - 1)}` : ''), p, lane);
  }
}

// The tip under the lane (a note's below the pointer), inside the box.
function showTip(text, p, lane) {
  tip.textContent = text;
  tip.hidden = false;
  pictureBox.dataset.tip = text;
  const left = Math.min(p.x + 10, Math.max(0, layout.width - tip.offsetWidth - 2));
  const below = lane && lane.kind !== 'track' ? lane.y + lane.h + 2 : p.y + 14;
  const top = below + tip.offsetHeight > layout.height ? Math.max(0, p.y - tip.offsetHeight - 8) : below;
  tip.style.left = `${left}px`;
  tip.style.top = `${top}px`;
}

function hideTip() {
  tip.hidden = true;
  tipAt = null;
  hoverNext = null;
  delete pictureBox.dataset.tip;
}

// --- the box's size and the page's words -------------------------------------------------

new ResizeObserver(() => {
  const before = layout;
  layout = lay();
  if (before && before.plot === layout.plot && before.dpr === layout.dpr && before.height === layout.height) return;
  draw();
  askFrame();
}).observe(pictureBox);

// The lanes' names again, in the page's language.
export function sayPicture() {
  layout = lay();
  draw();
}
