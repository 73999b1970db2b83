// The listing runs here, away from the page: the WebAssembly module lists the
// file's bytes and its output goes back to the page in blocks, each with the
// offsets of the lines that start in it.
//
// In:  {type: 'list', fileId, file (a File or an ArrayBuffer), name, total, bits, measure}
// Out: {type: 'block', bytes: ArrayBuffer, length, starts: Uint32Array}  (the listing, in order;
//         starts: the offsets of the lines that start in the block, the listing's end included)
//      {type: 'done', exit, errors, ms}                                 (the run has ended)
//      {type: 'failed', message}                                        (the module did not load)
import createTrovink from './trovink.js';

let run = null; // the run in progress: {errors}

const ready = createTrovink({
  onOutput(stream, bytes, starts) {
    if (stream === 2) {
      run.errors += String.fromCharCode(...bytes);
    } else {
      const copy = bytes.slice();
      const lines = starts.slice();
      postMessage({ type: 'block', bytes: copy.buffer, length: copy.length, starts: lines }, [copy.buffer, lines.buffer]);
    }
  },
});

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

  run = { errors: '' };
  const t0 = performance.now();
  const exit = m._trovink_list(held.ptr, held.size, namePtr, msg.total ? 1 : 0, msg.bits === 16 ? 16 : 32, msg.measure ? 1 : 0);
  const ms = performance.now() - t0;
  m._free(namePtr);
  postMessage({ type: 'done', exit, errors: run.errors, ms });
  run = null;
}

onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'list')
    list(msg).catch((e) => postMessage({ type: 'failed', message: String(e && e.message ? e.message : e) }));
};
