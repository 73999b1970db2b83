// The listing runs here, away from the page: the WebAssembly module lists the
// file's bytes and its output goes back to the page in blocks, each with the
// offsets of the lines that start in it.
//
// In:  {type: 'list', fileId, file (a File or an ArrayBuffer), name, total, bits, measure}
// Out: {type: 'block', bytes: ArrayBuffer, length, starts: Uint32Array}  (the listing, in order)
//      {type: 'done', exit, errors, ms, length}                         (the run has ended)
//      {type: 'failed', message}                                        (the module did not load)
import createTrovink from './trovink.js';

const BLOCK = 4 << 20;

let sink = null; // the run in progress: where the module's output goes

const ready = createTrovink({
  onOutput(stream, view) {
    if (stream === 1) sink.take(view);
    else sink.errors += String.fromCharCode(...view);
  },
});

// The listing's bytes, gathered into blocks and posted as each fills.
class BlockSink {
  constructor() {
    this.errors = '';
    this.length = 0; // bytes before the current block
    this.block = new Uint8Array(BLOCK);
    this.used = 0;
    this.starts = [0]; // offsets of the lines that start in the current block
  }

  take(view) {
    let from = 0;
    while (from < view.length) {
      const n = Math.min(view.length - from, BLOCK - this.used);
      const part = view.subarray(from, from + n);
      this.block.set(part, this.used);
      const base = this.length + this.used;
      for (let i = part.indexOf(10); i !== -1; i = part.indexOf(10, i + 1)) this.starts.push(base + i + 1);
      this.used += n;
      from += n;
      if (this.used === BLOCK) this.post(false);
    }
  }

  post(last) {
    if (last && this.starts.length && this.starts[this.starts.length - 1] === this.length + this.used) this.starts.pop();
    if (!this.used && !this.starts.length) return;
    const bytes = this.used === BLOCK ? this.block.buffer : this.block.buffer.slice(0, this.used);
    const starts = Uint32Array.from(this.starts);
    postMessage({ type: 'block', bytes, length: this.used, starts }, [bytes, starts.buffer]);
    this.length += this.used;
    this.used = 0;
    this.starts = [];
    if (!last) this.block = new Uint8Array(BLOCK);
  }
}

let held = { id: null, ptr: 0, size: 0 }; // the last file's bytes, in the module's memory

async function list(msg) {
  const m = await ready;
  if (held.id !== msg.fileId || msg.fileId == null) {
    const bytes = new Uint8Array(msg.file instanceof ArrayBuffer ? msg.file : await msg.file.arrayBuffer());
    if (held.ptr) m._free(held.ptr);
    held = { id: msg.fileId, ptr: m._malloc(Math.max(bytes.length, 1)), size: bytes.length };
    m.HEAPU8.set(bytes, held.ptr);
  }
  const name = new TextEncoder().encode(msg.name);
  const namePtr = m._malloc(name.length + 1);
  m.HEAPU8.set(name, namePtr);
  m.HEAPU8[namePtr + name.length] = 0;

  sink = new BlockSink();
  const t0 = performance.now();
  const exit = m._trovink_list(held.ptr, held.size, namePtr, msg.total ? 1 : 0, msg.bits === 16 ? 16 : 32, msg.measure ? 1 : 0);
  const ms = performance.now() - t0;
  m._free(namePtr);
  sink.post(true);
  postMessage({ type: 'done', exit, errors: sink.errors, ms, length: sink.length });
  sink = null;
}

onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'list')
    list(msg).catch((e) => postMessage({ type: 'failed', message: String(e && e.message ? e.message : e) }));
};
