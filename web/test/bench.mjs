// The page's speed beside the native program's, on the benchmark's generated
// files (tools/genmidi):
//
//   node web/test/bench.mjs [MB ...]        (default: 1 32)
//
// with TROVINK_SITE, TROVINK, GENMIDI and TROVINK_NODE_MODULES set as for the
// browser test (GENMIDI: the native build's tools/genmidi).  For each file it
// prints medians of: the native trovink with its output to /dev/null; the
// WebAssembly listing in the worker with its output thrown away (the
// listing's own cost); the same with the output posted to the page in blocks;
// and the page's whole run from a file chosen to its listing shown.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, openSync, closeSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { env, launch, root, serve } from './harness.mjs';

const site = env('TROVINK_SITE', join(root, 'build-web/site'));
const trovink = env('TROVINK', join(root, 'build/trovink'));
const genmidi = env('GENMIDI', join(root, 'build/tools/genmidi'));
const sizes = process.argv.slice(2).map(Number);
if (!sizes.length) sizes.push(1, 32);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runsFor = (mb) => (mb <= 1 ? 15 : mb <= 8 ? 7 : 5);

const data = mkdtempSync(join(tmpdir(), 'trovink-bench-'));
const server = await serve(site, data);
const chromium = await launch();
try {
  const page = await chromium.browser.newPage();
  await page.goto(server.url);
  console.log('file     listing MB  native s   wasm s  wasm+post s  page s  wasm/native');
  for (const mb of sizes) {
    const file = join(data, `song-${mb}MB.mid`);
    execFileSync(genmidi, [String(mb * 1_000_000), file]);
    const runs = runsFor(mb);

    const nul = openSync('/dev/null', 'w');
    const native = [];
    for (let i = 0; i <= runs; i++) {
      const t0 = process.hrtime.bigint();
      const r = spawnSync(trovink, [file], { stdio: ['ignore', nul, 'inherit'] });
      const s = Number(process.hrtime.bigint() - t0) / 1e9;
      if (r.status !== 0) throw new Error(`trovink exited ${r.status}`);
      if (i) native.push(s); // the first run warms the caches
    }
    closeSync(nul);

    // The worker as the page runs it, fed the file's bytes.
    const inWorker = await page.evaluate(
      async (url, runs) => {
        const bytes = await (await fetch(url)).arrayBuffer();
        const worker = new Worker('worker.js', { type: 'module' });
        const once = (msg) =>
          new Promise((ok, fail) => {
            let length = 0;
            worker.onmessage = ({ data }) => {
              if (data.type === 'block') length += data.length;
              else if (data.type === 'done') ok({ ms: data.ms, length, exit: data.exit });
              else fail(new Error(data.message));
            };
            worker.postMessage(msg);
          });
        const measure = [];
        const post = [];
        let length = 0;
        for (let i = 0; i <= runs; i++) {
          const a = await once({ type: 'list', fileId: 1, file: bytes.slice(0), name: 'song.mid', measure: true });
          const b = await once({ type: 'list', fileId: 1, file: bytes.slice(0), name: 'song.mid' });
          if (a.exit !== 0 || b.exit !== 0) throw new Error('exit ' + a.exit + ' ' + b.exit);
          length = b.length;
          if (i) {
            measure.push(a.ms / 1000);
            post.push(b.ms / 1000);
          }
        }
        worker.terminate();
        return { measure, post, length };
      },
      `${server.url}extra/${basename(file)}`,
      runs,
    );

    // The page's whole run: the file chosen, listed, its first screen shown.
    const shown = [];
    for (let i = 0; i < Math.min(runs, 3); i++) {
      await page.reload();
      const input = await page.$('#file');
      await input.uploadFile(file);
      await page.waitForFunction(() => document.getElementById('status').dataset.exit !== undefined, {
        timeout: 600_000,
      });
      shown.push(Number(await page.$eval('#status', (e) => e.dataset.shownMs)) / 1000);
    }

    const n = median(native);
    const w = median(inWorker.measure);
    console.log(
      `${String(mb).padStart(3)} MB  ${(inWorker.length / 1e6).toFixed(1).padStart(10)}  ${n.toFixed(4).padStart(8)}  ${w
        .toFixed(4)
        .padStart(7)}  ${median(inWorker.post).toFixed(4).padStart(11)}  ${median(shown).toFixed(3).padStart(6)}  ${(w / n)
        .toFixed(2)
        .padStart(11)}`,
    );
  }
} finally {
  await chromium.close();
  await server.close();
  rmSync(data, { recursive: true, force: true });
}
