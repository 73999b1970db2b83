// The page's worker, after Emscripten's loader (createTrovink) in the same
// script: the module lists the file, decodes the listing into the text the
// page shows, and answers for rows, the filter and the saves.  This script
// only moves bytes between the module and the page, and turns the module's
// UTF-8 into strings.
//
// In:  {type: 'show', run, file?: ArrayBuffer, name, total, bits, texts, measure}
//      {type: 'rows', gen, first, count, filtered, marked}
//      {type: 'columns', bars, clock}       (the time columns beside the rows and in the saves as shown)
//      {type: 'filter', gen, needle, exact, kinds, channels, tracks}  (a selection: view.h's Picked)
//      {type: 'save', shown, selection}     (a file's listing, the text as shown, or a selection of it as
//                                            trovink-utf8 prints it: {kinds, channels, tracks}, shown true)
//      {type: 'edit', kind, row, text}      (a line replaced, put in, taken out; undo, redo: view.h)
//      {type: 'line', row}                  (a line's text, for the editor)
//      {type: 'summary', run, name}         (the file's summary, trovink-utf8 --summary=json; name: the listing's, edited)
//      {type: 'save-midi', name, japanese}  (the MIDI file, the listing named so in messages, in Japanese or English)
//      {type: 'picture', run, view}         (the picture read again from the lines shown, and a frame of it: whole, or view's)
//      {type: 'frame', view}                (view: {gen, from, to, width, spacing, rows, ruler}: view.h's frame())
//      {type: 'place', row} | {type: 'pick', gen, track, from, to, at, low, high, key, tell?, hover?}
// Out: {type: 'ready'} | {type: 'failed', message}          (the module started, or did not)
//      {type: 'progress', run, lines}
//      {type: 'shown', run, exit, lines, listing, tracks, message, warning, ms, utf8, said, refused}
//                                           (utf8: a listing that trovink-utf8 wrote, read as trovink-midi reads it;
//                                            said: what trovink-midi says of it, refused: an error among it)
//      {type: 'rows', gen, rows: [{index, line, parts, columns}]}  (parts: text, mark, text, …; columns: bars, clock)
//      {type: 'found', gen, lines, ms}
//      {type: 'saved', blob, shown}
//      {type: 'edited', done, lines, tracks, edits}  (edits: {edited, undo, redo})
//      {type: 'line', row, text}
//      {type: 'summary', run, json}
//      {type: 'saved-midi', exit, blob, messages}     (blob null after an error)
//      {type: 'picture', run, info, frame, ms} | {type: 'frame', frame}  (frame: typed arrays and texts)
//      {type: 'place', row, tick, track, key, start, end} | {type: 'picked', gen, row, hover, note?: {key, channel, velocity, start, end, ms, name, bars, clock}}

const utf8 = new TextDecoder('utf-8');
const encoder = new TextEncoder();

let progressRun = 0;

// The module tells of the lines shown while a show runs, and hands a save
// over in blocks to its onOutput, which save() sets for its call.
const ready = createTrovink({
  onProgress(lines) {
    postMessage({ type: 'progress', run: progressRun, lines });
  },
});

let m = null; // the module
let view = 0;
let listing = false; // the file is a listing (not a MIDI file)
let fileAt = 0; // the file's bytes in the module's memory
let fileSize = 0;

// A C string in the module's memory, freed by the caller.
function cString(text) {
  const bytes = encoder.encode(text);
  const at = m._malloc(bytes.length + 1); // before HEAPU8 is read: it may grow the memory
  m.HEAPU8.set(bytes, at);
  m.HEAPU8[at + bytes.length] = 0;
  return at;
}

// The file's bytes into the module's memory.
function takeFile(buffer) {
  const bytes = new Uint8Array(buffer);
  // Room first: making it may grow the memory, and HEAPU8 with it.
  fileAt = m._trovink_file(view, bytes.length);
  fileSize = bytes.length;
  m.HEAPU8.set(bytes, fileAt);
  // A MIDI file, or a listing: the module tells, by trovink-utf8's rule.
  listing = m._trovink_is_listing(view) !== 0;
}

function show(msg) {
  if (msg.file) {
    takeFile(msg.file);
    msg.file = null; // the module's copy is the one kept, and the listing runs without this one
  }
  progressRun = msg.run;
  m._trovink_columns(view, msg.bars ? 1 : 0, msg.clock ? 1 : 0);
  const t0 = performance.now();
  let exit = 0;
  if (listing && !msg.measure) {
    // A listing of trovink16 is named so when the page saved it.
    const name = cString(msg.name);
    m._trovink_show_listing(view, msg.texts, /\.16(\.utf8)?\.txt$/i.test(msg.name) ? 1 : 0, name);
    m._free(name);
  } else {
    const name = cString(msg.name);
    exit = m._trovink_show(view, name, msg.total ? 1 : 0, msg.bits, msg.texts, msg.measure ? 1 : 0);
    m._free(name);
  }
  const ms = performance.now() - t0;
  const lines = m._trovink_lines(view);
  const tracks = tracksOf();
  // A failed run's message: the listing's last line, which the program
  // writes it on.
  const message = exit !== 0 && lines > 0 ? rowsOf(lines - 1, 1, false, false)[0].parts.join('') : '';
  // A cut file, or bytes after the last track.
  let warning = null;
  if (!listing || msg.measure) {
    const at = m._trovink_ending(view) >> 3;
    const [code, inside, track, count, read, length, after] = m.HEAPF64.subarray(at, at + 7);
    if (code === 0 && inside) warning = { track, tracks: count, read, length };
    else if (code === 0 && after > 0) warning = { after };
  }
  const read = listing && !msg.measure ? m._trovink_converted(view) : 0;
  const said = listing && !msg.measure ? cText(m._trovink_messages(view, msg.japanese ? 1 : 0)) : '';
  postMessage({
    type: 'shown', run: msg.run, exit, lines, listing, tracks, message, warning, ms, edits: editsOf(),
    utf8: (read & 1) !== 0, said, refused: (read & 2) !== 0,
  });
}

// Whether lines are edited, and whether there is an edit to undo, to redo.
function editsOf() {
  const bits = m._trovink_edited(view);
  return { edited: (bits & 1) !== 0, undo: (bits & 2) !== 0, redo: (bits & 4) !== 0 };
}

function edit(msg) {
  const text = cString(msg.text || '');
  const done = m._trovink_edit(view, msg.kind, msg.row, text) !== 0;
  m._free(text);
  postMessage({ type: 'edited', done, lines: m._trovink_lines(view), tracks: tracksOf(), edits: editsOf() });
}

// A C string of the module's, as a string.
function cText(at) {
  const end = m.HEAPU8.indexOf(0, at);
  return utf8.decode(m.HEAPU8.subarray(at, end));
}

function saveMidi(msg) {
  const parts = [];
  m.onOutput = (kind, bytes) => parts.push(bytes.slice());
  const name = cString(msg.name);
  const exit = m._trovink_save_midi(view, name);
  m._free(name);
  m.onOutput = null;
  const blob = exit === 0 ? new Blob(parts, { type: 'audio/midi' }) : null;
  postMessage({ type: 'saved-midi', exit, blob, messages: cText(m._trovink_messages(view, msg.japanese ? 1 : 0)) });
}

// The View's answers are tables of 32-bit numbers in the module's memory,
// with their texts beside them (view.h), read once the call has returned
// (it may have grown the memory).
const text = (at, size) => utf8.decode(m.HEAPU8.subarray(at, at + size));

// Each row: its place, its line, and its text in parts, the filter's
// matches at the odd places.
const ROW_FIELDS = 8;
function rowsOf(first, count, filtered, marked) {
  const n = m._trovink_rows(view, first, count, filtered ? 1 : 0, marked ? 1 : 0);
  const table = m._trovink_row_table(view) >> 2;
  const texts = m._trovink_row_text(view);
  const marks = m._trovink_row_marks(view) >> 2;
  const u32 = m.HEAPU32;
  const rows = [];
  for (let i = 0; i < n; i++) {
    const r = table + i * ROW_FIELDS;
    const at = texts + u32[r + 2];
    const end = at + u32[r + 3];
    const parts = [];
    let from = at;
    for (let k = marks + u32[r + 4], last = k + u32[r + 5]; k + 1 < last; k += 2) {
      parts.push(text(from, at + u32[k] - from), text(at + u32[k], u32[k + 1] - u32[k]));
      from = at + u32[k + 1];
    }
    parts.push(text(from, end - from));
    rows.push({ index: u32[r], line: u32[r + 1], parts, columns: text(texts + u32[r + 6], u32[r + 7]) });
  }
  return rows;
}

// Each track: its number as the listing writes it, its first line, its
// lines and its name.
const TRACK_FIELDS = 6;
function tracksOf() {
  const n = m._trovink_tracks(view);
  const table = m._trovink_track_table(view) >> 2;
  const texts = m._trovink_track_text(view);
  const u32 = m.HEAPU32;
  const tracks = [];
  for (let i = 0; i < n; i++) {
    const t = table + i * TRACK_FIELDS;
    tracks.push({ number: text(texts + u32[t + 2], u32[t + 3]), line: u32[t], lines: u32[t + 1], name: text(texts + u32[t + 4], u32[t + 5]) });
  }
  return tracks;
}

function filter(msg) {
  const t0 = performance.now();
  const needle = cString(msg.needle);
  const tracks = cString(msg.tracks || '');
  const n = m._trovink_filter(view, needle, msg.exact ? 1 : 0, msg.kinds || 0, msg.channels || 0, tracks);
  m._free(needle);
  m._free(tracks);
  const at = m._trovink_found(view) >> 2;
  const lines = m.HEAPU32.slice(at, at + n);
  postMessage({ type: 'found', gen: msg.gen, lines, ms: performance.now() - t0 }, [lines.buffer]);
}

function save(msg) {
  const parts = [];
  m.onOutput = (kind, bytes) => parts.push(bytes.slice());
  // A saved listing is its own bytes.
  if (listing && !msg.shown) parts.push(m.HEAPU8.slice(fileAt, fileAt + fileSize));
  else if (msg.selection) {
    const tracks = cString(msg.selection.tracks || '');
    m._trovink_save_selection(view, msg.selection.kinds || 0, msg.selection.channels || 0, tracks);
    m._free(tracks);
  } else if (msg.shown) m._trovink_save_shown(view);
  else m._trovink_save(view);
  m.onOutput = null;
  const type = msg.shown ? 'text/plain;charset=utf-8' : 'text/plain;charset=Shift_JIS';
  postMessage({ type: 'saved', blob: new Blob(parts, { type }), shown: msg.shown, selection: !!msg.selection });
}

// The picture (view.h): its tracks and lanes, and frames of it.
const PICTURE_FIELDS = 13;
const LANE_FIELDS = 8;
let pictureTracks = 0;
function pictureOf() {
  const n = (pictureTracks = m._trovink_picture(view));
  const table = m._trovink_picture_table(view) >> 3;
  const f = m.HEAPF64.slice(table, table + PICTURE_FIELDS + n * LANE_FIELDS);
  const texts = m._trovink_picture_text(view);
  const tracks = [];
  for (let i = 0; i < n; i++) {
    const l = f.subarray(PICTURE_FIELDS + i * LANE_FIELDS);
    tracks.push({ notes: l[0], lowest: l[1], highest: l[2], row: l[3], number: text(texts + l[4], l[5]), name: text(texts + l[6], l[7]) });
  }
  return { tracks, last: f[1], end: f[2], division: f[3], smpte: f[4] === 1, bpm: [f[5], f[6]], perTrack: f[7] === 1, points: Array.from(f.subarray(8, 13)) };
}
function frameOf(v) {
  const at = m._trovink_frame(view, v.from, v.to, v.width, v.spacing, v.rows || 0, v.ruler || 0) >> 2;
  const [width, gridSize, points, , marks] = m.HEAPU32.slice(at, at + 5);
  const grids = Array.from(m.HEAPU32.subarray(at + 5, at + 5 + pictureTracks));
  const rows = Array.from(m.HEAPU32.subarray(at + 5 + pictureTracks, at + 5 + 2 * pictureTracks));
  const copy = (heap, at, n) => heap.slice(at, at + n);
  const texts = m._trovink_frame_text(view);
  const says = (at, size) => text(texts + at, size);
  const grid = copy(m.HEAPU8, m._trovink_frame_grid(view), gridSize);
  const p = copy(m.HEAPU32, m._trovink_frame_points(view) >> 2, points * 7);
  const k = copy(m.HEAPF64, m._trovink_frame_marks(view) >> 3, marks * 4);
  const tempo = copy(m.HEAPF32, m._trovink_frame_tempo(view) >> 2, 2 * width);
  const pointTexts = Array.from({ length: points }, (_, i) => says(p[i * 7 + 4], p[i * 7 + 5]));
  const markTexts = Array.from({ length: marks }, (_, i) => says(k[i * 4 + 2], k[i * 4 + 3]));
  return { ...v, width, grid, grids, rows, points: p, pointTexts, marks: k, markTexts, tempo };
}
const sendFrame = (type, extra, frame) =>
  postMessage({ type, ...extra, frame }, [frame.grid.buffer, frame.points.buffer, frame.marks.buffer, frame.tempo.buffer]);

const queue = [];
let busy = false;

// One message at a time, in order.
async function drain() {
  if (busy) return;
  busy = true;
  while (queue.length) {
    const msg = queue.shift();
    if (msg.type === 'show') show(msg);
    else if (msg.type === 'rows')
      postMessage({ type: 'rows', gen: msg.gen, rows: rowsOf(msg.first, msg.count, msg.filtered, msg.marked) });
    else if (msg.type === 'filter') filter(msg);
    else if (msg.type === 'columns') m._trovink_columns(view, msg.bars ? 1 : 0, msg.clock ? 1 : 0);
    else if (msg.type === 'save') save(msg);
    else if (msg.type === 'edit') edit(msg);
    else if (msg.type === 'line') postMessage({ type: 'line', row: msg.row, text: rowsOf(msg.row, 1, false, false).map((r) => r.parts.join(''))[0] ?? '' });
    else if (msg.type === 'save-midi') saveMidi(msg);
    else if (msg.type === 'summary') {
      const name = cString(msg.name || '');
      postMessage({ type: 'summary', run: msg.run, json: cText(m._trovink_summary(view, name)) });
      m._free(name);
    } else if (msg.type === 'picture') {
      const t0 = performance.now();
      const info = pictureOf();
      const ms = performance.now() - t0;
      sendFrame('picture', { run: msg.run, info, ms }, frameOf(msg.view.whole ? { ...msg.view, from: 0, to: info.end } : msg.view));
    } else if (msg.type === 'frame') {
      // Only the last of the frames asked for is drawn.
      if (!queue.some((q) => q.type === 'frame' || q.type === 'picture')) {
        const t0 = performance.now();
        const frame = frameOf(msg.view);
        sendFrame('frame', { ms: performance.now() - t0 }, frame);
      }
    } else if (msg.type === 'place') {
      const at = m._trovink_place(view, msg.row) >> 3;
      const [tick, track, key, start, end] = m.HEAPF64.subarray(at, at + 5);
      postMessage({ type: 'place', row: msg.row, tick, track, key, start, end });
    } else if (msg.type === 'pick') {
      if (!msg.tell) {
        postMessage({ type: 'picked', gen: msg.gen, row: m._trovink_pick(view, msg.track, msg.from, msg.to, msg.at, msg.low, msg.high, msg.key) });
      } else {
        // With what the note is, for its tip (view.h's note()).
        const at = m._trovink_note(view, msg.track, msg.from, msg.to, msg.at, msg.low, msg.high, msg.key) >> 3;
        const [row, key, channel, velocity, start, end, ms] = m.HEAPF64.slice(at, at + 7);
        const texts = m._trovink_note_text(view);
        const [name, bars, clock] = text(texts, m.HEAPU8.indexOf(0, texts) - texts).split('\t');
        postMessage({ type: 'picked', gen: msg.gen, hover: !!msg.hover, row, note: row < 0 ? null : { key, channel, velocity, start, end, ms, name, bars, clock } });
      }
    }
  }
  busy = false;
}

ready.then(
  (module) => {
    m = module;
    view = m._trovink_view();
    onmessage = (event) => {
      queue.push(event.data);
      drain().catch((e) => postMessage({ type: 'failed', message: String((e && e.message) || e) }));
    };
    postMessage({ type: 'ready' });
    // Before the first file: the browser compiles the hot code fully once it has run.
    m._trovink_warm_up(view);
  },
  (e) => postMessage({ type: 'failed', message: String((e && e.message) || e) }),
);
