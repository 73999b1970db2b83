// The page's speed beside the native program's, on the benchmark's generated
// files (tools/genmidi):
//
//   node web/test/bench.mjs [MB ...]        (default: 1 32)
//
// with TROVINK_PAGE, TROVINK, GENMIDI and TROVINK_NODE_MODULES set as for
// the browser test (defaults: build-web/trovink.html and build/'s programs),
// and TROVINK_BROWSERS (default chromium).  For each file it prints medians
// of: the native trovink with its output to /dev/null; the WebAssembly
// listing in the page's worker with its output thrown away (the listing's
// own cost); the same listing decoded and kept for the page to show and
// search; the page's whole run, from the file chosen to its first screen
// shown; the picture of the song, from that first screen to the picture
// drawn; the filter's search of the whole listing, ignoring case and
// exact, from Enter to the count shown; and, over 20 wheel-zooms and drags
// of the picture (the mouse's own events), the 95th percentile of the time
// from the event to the end of its frame's drawing.  In the worker, too:
// the columns of bars and clock time turned on, from the message to the
// first rows drawn with them (the read of every line, then a window of 256
// rows in the middle of the listing), and a window of rows elsewhere after
// it.
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { env, fileUrl, launch, root } from './harness.mjs';

const pagePath = env('TROVINK_PAGE', join(root, 'build-web/trovink.html'));
const trovink = env('TROVINK', join(root, 'build/trovink'));
const genmidi = env('GENMIDI', join(root, 'build/tools/genmidi'));
const browsers = (process.env.TROVINK_BROWSERS || 'chromium').split(/[\s,]+/).filter(Boolean);
const sizes = process.argv.slice(2).map(Number);
if (!sizes.length) sizes.push(1, 32);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const runsFor = (mb) => (mb <= 1 ? 15 : mb <= 8 ? 7 : 5);
const s = (x, w = 8) => x.toFixed(3).padStart(w);

const data = mkdtempSync(join(tmpdir(), 'trovink-bench-'));
try {
  for (const name of browsers) {
    const browser = await launch(name);
    try {
      const page = await browser.browser.newPage();
      await page.goto(fileUrl(pagePath));
      await page.waitForFunction(() => document.getElementById('status').dataset.state === 'ready');
      console.log(`${name}: file  listing MB  native s  wasm s  wasm+shown s  page s  picture s  filter s  exact s  zoom/pan p95 ms  columns s  rows ms`);
      for (const mb of sizes) {
        const file = join(data, `song-${mb}MB.mid`);
        execFileSync(genmidi, [String(mb * 1_000_000), file]);
        const runs = runsFor(mb);

        const nul = openSync('/dev/null', 'w');
        const native = [];
        for (let i = 0; i <= runs; i++) {
          const t0 = process.hrtime.bigint();
          const r = spawnSync(trovink, [file], { stdio: ['ignore', nul, 'inherit'] });
          if (r.status !== 0) throw new Error(`trovink exited ${r.status}`);
          if (i) native.push(Number(process.hrtime.bigint() - t0) / 1e9); // the first run warms the caches
        }
        closeSync(nul);
        const listingMB = Number(execFileSync('sh', ['-c', `"${trovink}" "${file}" | wc -c`])) / 1e6;

        // The page's own worker, fed the file's bytes: listed to nowhere, and
        // listed, decoded and kept.
        const input = await page.evaluateHandle(() => {
          const e = document.createElement('input');
          e.type = 'file';
          return document.body.appendChild(e);
        });
        await input.uploadFile(file);
        const inWorker = await page.evaluate(async (input, runs) => {
          const bytes = await input.files[0].arrayBuffer();
          const code = new Blob([document.getElementById('worker-code').textContent], { type: 'text/javascript' });
          const worker = new Worker(URL.createObjectURL(code));
          await new Promise((ok) => {
            worker.onmessage = ({ data }) => data.type === 'ready' && ok();
          });
          const once = (msg) =>
            new Promise((ok, fail) => {
              worker.onmessage = ({ data }) => {
                if (data.type === 'shown') ok(data);
                else if (data.type === 'failed') fail(new Error(data.message));
              };
              worker.postMessage(msg);
            });
          // A message, and the worker's answer of this type.
          const ask = (msg, type) =>
            new Promise((ok) => {
              worker.onmessage = ({ data }) => data.type === type && ok(data);
              worker.postMessage(msg);
            });
          const measure = [];
          const shown = [];
          const columns = [];
          const rows = [];
          for (let i = 0; i <= runs; i++) {
            const common = { type: 'show', run: i, file: bytes.slice(0), name: 'song.mid', total: false, bits: 32, texts: 0 };
            const a = await once({ ...common, measure: true });
            const b = await once(common);
            if (a.exit !== 0 || b.exit !== 0) throw new Error(`exit ${a.exit} ${b.exit}`);
            const window = (at) => ({ type: 'rows', gen: 0, first: Math.floor(b.lines * at), count: 256, filtered: false, marked: false });
            const t0 = performance.now();
            worker.postMessage({ type: 'columns', bars: true, clock: true });
            await ask(window(0.5), 'rows');
            const t1 = performance.now();
            await ask(window(0.3), 'rows');
            const t2 = performance.now();
            worker.postMessage({ type: 'columns', bars: false, clock: false });
            if (i) {
              measure.push(a.ms / 1000);
              shown.push(b.ms / 1000);
              columns.push((t1 - t0) / 1000);
              rows.push(t2 - t1);
            }
          }
          worker.terminate();
          return { measure, shown, columns, rows };
        }, input, runs);

        // The page's whole run, its picture, and its filter.
        const whole = [];
        const picture = [];
        const filter = { roland: [], exact: [] };
        for (let i = 0; i < Math.min(runs, 3); i++) {
          await page.reload();
          await page.waitForFunction(() => document.getElementById('status').dataset.state === 'ready');
          await (await page.$('#file')).uploadFile(file);
          await page.waitForFunction(() => document.getElementById('status').dataset.shownMs !== undefined, {
            timeout: 600_000,
          });
          whole.push(Number(await page.$eval('#status', (e) => e.dataset.shownMs)) / 1000);
          await page.waitForFunction(() => document.getElementById('picture-box').dataset.drawnMs !== undefined, { timeout: 600_000 });
          picture.push((Number(await page.$eval('#picture-box', (e) => e.dataset.drawnMs)) - whole.at(-1) * 1000) / 1000);
          for (const [needle, exact, times] of [
            ['roland', false, filter.roland],
            ['Roland', true, filter.exact],
          ]) {
            times.push(
              await page.evaluate(
                (needle, exact) =>
                  new Promise((ok) => {
                    const box = document.getElementById('filter');
                    const status = document.getElementById('filter-status');
                    document.getElementById('exact').checked = exact;
                    box.value = needle;
                    const before = status.dataset.gen;
                    const t0 = performance.now();
                    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
                    const wait = () =>
                      status.dataset.gen !== before && status.dataset.state === 'done'
                        ? ok((performance.now() - t0) / 1000)
                        : requestAnimationFrame(wait);
                    wait();
                  }),
                needle,
                exact,
              ),
            );
          }
        }
        // Zooms and drags of the picture, each waited for until drawn.
        const box = await page.$eval('#picture-box', (e) => {
          const r = e.getBoundingClientRect();
          return { x: r.left + r.width * 0.6, y: r.top + r.height * 0.7 };
        });
        const latencies = [];
        for (let i = 0; i < 20; i++) {
          const before = await page.$eval('#picture-box', (e) => e.dataset.drawnAt);
          await page.mouse.move(box.x, box.y);
          // In and out, and left and right, by turns: each input moves the view.
          if (i % 2 === 0) await page.mouse.wheel({ deltaY: i % 4 === 0 ? -300 : 200 });
          else {
            await page.mouse.down();
            await page.mouse.move(box.x + (i % 4 === 1 ? -120 : 120), box.y, { steps: 3 });
            await page.mouse.up();
          }
          await page.waitForFunction(
            (before) => {
              const d = document.getElementById('picture-box').dataset;
              return d.drawnAt !== before && d.drawnView === d.view && d.state === 'drawn';
            },
            { timeout: 60_000 },
            before,
          );
          latencies.push(await page.$eval('#picture-box', (e) => Number(e.dataset.drawnAt) - Number(e.dataset.inputAt)));
        }
        const p95 = [...latencies].sort((a, b) => a - b)[Math.ceil(latencies.length * 0.95) - 1];
        console.log(
          `${String(mb).padStart(8)} MB ${listingMB.toFixed(1).padStart(10)}  ${s(median(native))}  ${s(median(inWorker.measure), 6)}  ${s(
            median(inWorker.shown),
            12,
          )}  ${s(median(whole), 6)}  ${s(median(picture), 9)}  ${s(median(filter.roland))}  ${s(median(filter.exact), 7)}  ${p95
            .toFixed(1)
            .padStart(15)}  ${s(median(inWorker.columns), 9)}  ${median(inWorker.rows).toFixed(1).padStart(7)}`,
        );
      }
    } finally {
      await browser.close();
    }
  }
} finally {
  rmSync(data, { recursive: true, force: true });
}
