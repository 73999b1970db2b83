// The link to the worker, which lists the file, keeps the text shown and
// answers for rows, the filter and the saves (worker.js).  Messages go in
// order, a file's bytes read here first and handed over, not copied: every
// browser lets the page read a file it was given, but some (WebKit, opened
// from disk) refuse the worker a File object's bytes.  What the worker
// says goes to the handlers that connect() was given.
import { reason, $ } from './dom.js';
import { t } from './strings.js';

let worker = null;
let workerReady = false;
let workerFile = 0; // the file whose bytes the worker holds
let workerGen = 0; // a new one for each worker started: messages for an older one are dropped
let waiting = []; // [message, transfer] for the worker until it is ready
let outbox = Promise.resolve(); // the messages in order, a file's after its bytes are read
let handlers = null;

// handlers: {fatal(text), ready(), stopped(why), unreadable(file, why, run),
// and one for each message of the worker's: progress, shown, rows, found,
// saved}.
export function connect(h) {
  handlers = h;
}

function post(msg, transfer, at) {
  if (at !== workerGen) return;
  if (workerReady) worker.postMessage(msg, transfer);
  else waiting.push([msg, transfer]);
}

export function send(msg) {
  const at = workerGen;
  outbox = outbox.then(() => post(msg, [], at));
}

// A show of run `runId` for file `f`: with its bytes when the worker does
// not hold them.  A file that cannot be read is told to the handlers.
export function sendShow(msg, f, runId) {
  if (workerFile === f.id) {
    send(msg);
    return;
  }
  workerFile = f.id;
  const at = workerGen;
  outbox = outbox
    .then(() => f.blob.arrayBuffer())
    .then(
      (bytes) => {
        msg.file = bytes;
        post(msg, [bytes], at);
      },
      (e) => {
        if (at !== workerGen) return;
        workerFile = 0;
        handlers.unreadable(f, reason(e), runId);
      },
    );
}

export const hasWorker = () => worker !== null;

// The worker and the run it is on are dropped; the next run starts another.
export function dropWorker() {
  worker.terminate();
  worker = null;
}

export function startWorker() {
  workerReady = false;
  workerFile = 0;
  workerGen++;
  waiting = [];
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    handlers.fatal(t('fatal-wasm'));
    return false;
  }
  try {
    const code = new Blob([$('worker-code').textContent], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(code));
  } catch (e) {
    handlers.fatal(t('fatal-worker', reason(e)));
    return false;
  }
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    if (!workerReady) handlers.fatal(t('fatal-worker', event.message || 'error'));
    else stopped(event.message || 'error');
  };
  const started = worker;
  setTimeout(() => {
    if (worker === started && !workerReady) handlers.fatal(t('fatal-module', 'no answer within 30 s'));
  }, 30_000);
  return true;
}

// The worker failed during a run: a new one takes the next.
function stopped(why) {
  dropWorker();
  handlers.stopped(why);
  startWorker();
}

function onWorkerMessage(msg) {
  switch (msg.type) {
    case 'ready':
      workerReady = true;
      for (const [m, transfer] of waiting) worker.postMessage(m, transfer);
      waiting = [];
      handlers.ready();
      break;
    case 'failed':
      if (!workerReady) handlers.fatal(t('fatal-module', msg.message));
      else stopped(msg.message);
      break;
    default:
      if (msg.type in handlers) handlers[msg.type](msg);
  }
}
