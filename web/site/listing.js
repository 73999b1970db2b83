// The listing as the page keeps it: its bytes in the blocks the worker sent,
// an index of where each line starts, the tracks' first lines, and the
// decoding of a line for display.

const sjis = new TextDecoder('shift_jis', { fatal: true });
const utf8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined show as
// U+FFFD.  (Every other byte is the code point of the same number.)
const CP1252_HIGH =
  '\u20ac\ufffd\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\ufffd\u017d\ufffd' +
  '\ufffd\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\ufffd\u017e\u0178';

export function decodeCp1252(bytes) {
  let s = '';
  for (const b of bytes) s += b >= 0x80 && b < 0xa0 ? CP1252_HIGH[b - 0x80] : String.fromCharCode(b);
  return s;
}

// A line's text: Shift_JIS (as CP932) when the whole line is valid in it,
// else UTF-8 when it is valid UTF-8, else byte by byte as Windows-1252.
export function decodeLine(bytes) {
  try {
    return sjis.decode(bytes);
  } catch {
    try {
      return utf8.decode(bytes);
    } catch {
      return decodeCp1252(bytes);
    }
  }
}

const TRACK = [0x74, 0x72, 0x61, 0x63, 0x6b, 0x20]; // "track "
const TRACK_PEEK = 64; // enough bytes to tell a track's first line

export class Listing {
  constructor() {
    this.blocks = []; // Uint8Array each
    this.bases = []; // the offset of each block's first byte
    this.length = 0;
    this.starts = new Uint32Array(1 << 16);
    this.count = 0; // lines
    this.tracks = []; // {line, number, length}
    this.pending = []; // lines whose first bytes are not all here yet
  }

  // A block from the worker and the offsets of the lines that start in it.
  add(bytes, starts) {
    this.blocks.push(bytes);
    this.bases.push(this.length);
    this.length += bytes.length;
    if (this.count + starts.length > this.starts.length) {
      let size = this.starts.length * 2;
      while (size < this.count + starts.length) size *= 2;
      const grown = new Uint32Array(size);
      grown.set(this.starts.subarray(0, this.count));
      this.starts = grown;
    }
    const first = this.count;
    this.starts.set(starts, first);
    this.count += starts.length;
    const waiting = this.pending;
    this.pending = [];
    for (const line of waiting) this.checkTrack(line, false);
    for (let line = first; line < this.count; line++) {
      const at = this.starts[line] - this.bases[this.bases.length - 1];
      // Most lines start with a space or a digit: one byte rules them out.
      if (at < bytes.length && bytes[at] !== 0x74) continue;
      this.checkTrack(line, false);
    }
  }

  // The listing is complete.
  finish() {
    // The last line feed starts no line.
    if (this.count && this.starts[this.count - 1] === this.length) this.count--;
    const waiting = this.pending;
    this.pending = [];
    for (const line of waiting) this.checkTrack(line, true);
  }

  checkTrack(line, final) {
    const start = this.starts[line];
    const end = Math.min(this.lineEnd(line), start + TRACK_PEEK);
    if (end - start < TRACK_PEEK && !final && line === this.count - 1) {
      this.pending.push(line);
      return;
    }
    const head = this.bytes(start, end);
    for (let i = 0; i < TRACK.length; i++) if (head[i] !== TRACK[i]) return;
    const m = /^track (\d+) data length=(\d+)/.exec(String.fromCharCode(...head));
    if (m) this.tracks.push({ line, number: m[1], length: m[2] });
  }

  // Where line i's bytes end, its CR LF included.
  lineEnd(i) {
    return i + 1 < this.count ? this.starts[i + 1] : this.length;
  }

  block(offset) {
    let lo = 0;
    let hi = this.bases.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.bases[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  // The bytes from `start` to `end`: a view when one block holds them.
  bytes(start, end) {
    if (end <= start) return new Uint8Array(0);
    let b = this.block(start);
    const local = start - this.bases[b];
    if (end - this.bases[b] <= this.blocks[b].length) return this.blocks[b].subarray(local, end - this.bases[b]);
    const out = new Uint8Array(end - start);
    let at = 0;
    for (let pos = start; pos < end; b++) {
      const from = pos - this.bases[b];
      const take = Math.min(this.blocks[b].length - from, end - pos);
      out.set(this.blocks[b].subarray(from, from + take), at);
      at += take;
      pos += take;
    }
    return out;
  }

  // Line i's bytes without its line end.
  lineBytes(i) {
    const end = this.lineEnd(i);
    const start = this.starts[i];
    const b = this.bytes(start, end);
    let n = b.length;
    if (n && b[n - 1] === 0x0a) n--;
    if (n && b[n - 1] === 0x0d) n--;
    return b.subarray(0, n);
  }

  lineText(i) {
    return decodeLine(this.lineBytes(i));
  }

  // The line that holds byte `offset`.
  lineOf(offset) {
    let lo = 0;
    let hi = this.count - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >>> 1;
      if (this.starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  // The lines whose text holds `needle`, in order, as a Uint32Array.  Works
  // a slice at a time and awaits `pause()` between slices (which throws to
  // stop); `progress(fraction)` is called after each.
  //
  // The blocks are searched as bytes for each way the needle can be written
  // in the listing (Shift_JIS, UTF-8, Windows-1252), one character a byte;
  // the lines found are then decoded to check the match, since a Shift_JIS
  // character's second byte can look like an ASCII one.
  async filter(needle, pause, progress) {
    const found = [];
    let checked = -1; // the last line checked
    const check = (line) => {
      if (line <= checked) return;
      checked = line;
      if (this.lineText(line).includes(needle)) found.push(line);
    };
    const forms = byteForms(needle);
    if (!forms) {
      for (let line = 0; line < this.count; line++) {
        check(line);
        if (line % 16384 === 0) {
          progress(line / this.count);
          await pause();
        }
      }
      return Uint32Array.from(found);
    }
    const patterns = forms.map((bytes) => bytewise.decode(bytes));
    const SLICE = 1 << 20;
    for (let b = 0; b < this.blocks.length; b++) {
      const base = this.bases[b];
      for (let from = 0; from < this.blocks[b].length; from += SLICE) {
        const to = Math.min(from + SLICE, this.blocks[b].length);
        // A match may run past the slice: the slice's text reaches to the
        // end of the line that its last byte is in, or of the block.
        const lastLine = this.lineOf(base + to - 1);
        const end = Math.min(this.lineEnd(lastLine), base + this.blocks[b].length) - base;
        const text = bytewise.decode(this.blocks[b].subarray(from, end));
        const hits = [];
        for (const pattern of patterns) {
          for (let at = text.indexOf(pattern); at !== -1 && at < to - from; ) {
            const line = this.lineOf(base + from + at);
            hits.push(line);
            at = text.indexOf(pattern, this.lineEnd(line) - base - from);
          }
        }
        hits.sort((x, y) => x - y);
        for (const line of hits) check(line);
        progress((base + to) / this.length);
        await pause();
      }
      // The line that runs on into the next block.
      if (b + 1 < this.blocks.length) {
        const line = this.lineOf(base + this.blocks[b].length - 1);
        if (this.lineEnd(line) > base + this.blocks[b].length) check(line);
      }
    }
    return Uint32Array.from(found);
  }
}

// One character a byte (windows-1252 as browsers decode it: every byte its
// own character), so that a string index is a byte offset.
const bytewise = new TextDecoder('windows-1252');

let sjisForms = null; // a character -> the byte sequences that decode to it

function shiftJisForms() {
  if (sjisForms) return sjisForms;
  sjisForms = new Map();
  const add = (bytes) => {
    let c;
    try {
      c = sjis.decode(Uint8Array.from(bytes));
    } catch {
      return;
    }
    if (!sjisForms.has(c)) sjisForms.set(c, []);
    sjisForms.get(c).push(bytes);
  };
  for (let b = 0; b < 0x100; b++) add([b]);
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (lead >= 0xa0 && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) if (trail !== 0x7f) add([lead, trail]);
  }
  return sjisForms;
}

const CP1252_CODES = new Map([...Array(256).keys()].map((b) => [decodeCp1252([b]), b]));

// The byte sequences that `needle` can be in the listing: its Shift_JIS
// forms (some characters have more than one), its UTF-8 and its
// Windows-1252 bytes; null when there are too many to search for.
function byteForms(needle) {
  const chars = [...needle];
  const forms = [new TextEncoder().encode(needle)];
  const sjisChars = chars.map((c) => shiftJisForms().get(c));
  if (sjisChars.every(Boolean)) {
    let seqs = [[]];
    for (const options of sjisChars) {
      seqs = seqs.flatMap((seq) => options.map((o) => [...seq, ...o]));
      if (seqs.length > 64) return null; // a text of many characters with several forms
    }
    forms.push(...seqs.map((seq) => Uint8Array.from(seq)));
  }
  if (chars.every((c) => CP1252_CODES.has(c) && c !== '\ufffd')) forms.push(Uint8Array.from(chars, (c) => CP1252_CODES.get(c)));
  const seen = new Set();
  return forms.filter((f) => {
    const key = f.join(',');
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
