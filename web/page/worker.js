// The page's worker, after Emscripten's loader (createTrovink) in the same
// script: the module lists the file, decodes the listing into the text the
// page shows, and answers for rows, the filter and the saves.  This script
// only moves bytes between the module and the page, and turns the module's
// UTF-8 into strings.
//
// In:  {type: 'show', run, file?: ArrayBuffer, name, total, bits, texts, measure}
//      {type: 'rows', gen, first, count, filtered, marked}
//      {type: 'filter', gen, needle, exact}
//      {type: 'save', shown}                (a file's listing, or the text as shown)
// Out: {type: 'ready'} | {type: 'failed', message}          (the module started, or did not)
//      {type: 'progress', run, lines}
//      {type: 'shown', run, exit, lines, listing, tracks, message, warning, ms}
//      {type: 'rows', gen, rows: [{index, line, parts}]}  (parts: text, mark, text, …)
//      {type: 'found', gen, lines, ms}
//      {type: 'saved', blob, shown}

const utf8 = new TextDecoder('utf-8');
const encoder = new TextEncoder();

let output = null; // where the module's blocks of a save go: (kind, bytes) => void
let rows = null;
let tracks = null;
let progressRun = 0;
let outcome = null;

const ready = createTrovink({
  onOutput(kind, bytes) {
    output(kind, bytes);
  },
  onProgress(lines) {
    postMessage({ type: 'progress', run: progressRun, lines });
  },
  onRow(index, line, text, marks) {
    const parts = [];
    let at = 0;
    for (let i = 0; i < marks.length; i += 2) {
      parts.push(utf8.decode(text.subarray(at, marks[i])), utf8.decode(text.subarray(marks[i], marks[i + 1])));
      at = marks[i + 1];
    }
    parts.push(utf8.decode(text.subarray(at)));
    rows.push({ index, line, parts });
  },
  onOutcome(o) {
    outcome = o;
  },
  onTrack(number, line, lines, name) {
    tracks.push({ number: utf8.decode(number), line, lines, name: utf8.decode(name) });
  },
});

let m = null; // the module
let view = 0;
let listing = false; // the file is a listing that trovink saved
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

// A listing that trovink wrote begins with its filename= line.
const FILENAME = encoder.encode('filename=');
function isListing(bytes) {
  if (bytes.length < FILENAME.length) return false;
  for (let i = 0; i < FILENAME.length; i++) if (bytes[i] !== FILENAME[i]) return false;
  return true;
}

function show(msg) {
  if (msg.file) {
    const bytes = new Uint8Array(msg.file);
    msg.file = null; // the module's copy is the one kept
    // Room first: making it may grow the memory, and HEAPU8 with it.
    fileAt = m._trovink_file(view, bytes.length);
    fileSize = bytes.length;
    m.HEAPU8.set(bytes, fileAt);
    listing = isListing(bytes);
  }
  progressRun = msg.run;
  outcome = null;
  const t0 = performance.now();
  let exit = 0;
  if (listing && !msg.measure) {
    // A listing of trovink16 is named so when the page saved it.
    m._trovink_show_listing(view, msg.texts, /\.16(\.utf8)?\.txt$/i.test(msg.name) ? 1 : 0);
  } else {
    const name = cString(msg.name);
    exit = m._trovink_show(view, name, msg.total ? 1 : 0, msg.bits, msg.texts, msg.measure ? 1 : 0);
    m._free(name);
  }
  const ms = performance.now() - t0;
  const lines = m._trovink_lines(view);
  tracks = [];
  m._trovink_tracks(view);
  // A failed run's message: the listing's last line, which the program
  // writes it on.
  const message = exit !== 0 && lines > 0 ? rowsOf(lines - 1, 1, false, false)[0].parts.join('') : '';
  // A cut file, or bytes after the last track.
  let warning = null;
  if (outcome && outcome.exit === 0 && outcome.inside)
    warning = { track: outcome.track, tracks: outcome.tracks, read: outcome.read, length: outcome.length };
  else if (outcome && outcome.exit === 0 && outcome.after > 0) warning = { after: outcome.after };
  postMessage({ type: 'shown', run: msg.run, exit, lines, listing, tracks, message, warning, ms });
}

function rowsOf(first, count, filtered, marked) {
  rows = [];
  m._trovink_rows(view, first, count, filtered ? 1 : 0, marked ? 1 : 0);
  return rows;
}

function filter(msg) {
  const t0 = performance.now();
  const needle = cString(msg.needle);
  const n = m._trovink_filter(view, needle, msg.exact ? 1 : 0);
  m._free(needle);
  const at = m._trovink_found(view) >> 2;
  const lines = m.HEAPU32.slice(at, at + n);
  postMessage({ type: 'found', gen: msg.gen, lines, ms: performance.now() - t0 }, [lines.buffer]);
}

function save(msg) {
  const parts = [];
  output = (kind, bytes) => parts.push(bytes.slice());
  // A saved listing is its own bytes.
  if (listing && !msg.shown) parts.push(m.HEAPU8.slice(fileAt, fileAt + fileSize));
  else if (msg.shown) m._trovink_save_shown(view);
  else m._trovink_save(view);
  const type = msg.shown ? 'text/plain;charset=utf-8' : 'text/plain;charset=Shift_JIS';
  postMessage({ type: 'saved', blob: new Blob(parts, { type }), shown: msg.shown });
}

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
    else if (msg.type === 'save') save(msg);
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
