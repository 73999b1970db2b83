// The listing as the page keeps it: its bytes in the blocks the worker sent,
// an index of where each line starts, the tracks' first lines, and the
// decoding of a line for display.

const sjis = new TextDecoder('shift_jis', { fatal: true });
const sjisLoose = new TextDecoder('shift_jis');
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

  // The lines whose text holds `needle`, in order, as a Uint32Array.  Works
  // a slice at a time and awaits `pause()` between slices (which throws to
  // stop); `progress(fraction)` is called after each.
  async filter(needle, pause, progress) {
    let found = new Uint32Array(1024);
    let n = 0;
    const push = (line) => {
      if (n === found.length) {
        const grown = new Uint32Array(found.length * 2);
        grown.set(found);
        found = grown;
      }
      found[n++] = line;
    };
    const SLICE = 1 << 20;
    let line = 0;
    while (line < this.count) {
      // A run of lines within one block, about SLICE bytes: decoded at once
      // when the whole run is valid Shift_JIS (the usual case), line by line
      // otherwise.
      const start = this.starts[line];
      const b = this.block(start);
      const blockEnd = this.bases[b] + this.blocks[b].length;
      let last = line;
      while (last < this.count && this.lineEnd(last) <= blockEnd && this.lineEnd(last) - start < SLICE) last++;
      if (last === line) {
        if (this.lineText(line).includes(needle)) push(line);
        line++;
        continue;
      }
      const base = this.bases[b];
      const text = sjisLoose.decode(this.blocks[b].subarray(start - base, this.lineEnd(last - 1) - base));
      if (!text.includes('\ufffd')) {
        let at = text.indexOf(needle);
        let counted = 0; // text position up to which line feeds are counted
        let current = line;
        while (at !== -1) {
          for (let lf = text.indexOf('\n', counted); lf !== -1 && lf < at; lf = text.indexOf('\n', lf + 1)) {
            current++;
            counted = lf + 1;
          }
          push(current);
          const next = text.indexOf('\n', at);
          if (next === -1) break;
          counted = next + 1;
          current++;
          at = text.indexOf(needle, counted);
        }
      } else {
        for (let i = line; i < last; i++) if (this.lineText(i).includes(needle)) push(i);
      }
      line = last;
      progress(line / this.count);
      await pause();
    }
    return found.subarray(0, n);
  }
}
