// The page in headless Chromium, against the native programs: every listing
// the page saves is byte for byte what trovink or trovink16 writes for the
// same file name, and what the page shows is that listing, decoded.
//
// Environment (set by the CTest test web_browser): TROVINK_SITE (the built
// site), TROVINK and TROVINK16 (the native programs), GENMIDI (the native
// build's tools/genmidi), TROVINK_OUT (where the screenshot goes),
// TROVINK_NODE_MODULES (puppeteer-core), CHROMIUM (optional; else chromium
// on PATH).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, relative } from 'node:path';
import { env, launch, root, serve } from './harness.mjs';

const site = env('TROVINK_SITE', join(root, 'build-web/site'));
const native = { 32: env('TROVINK', join(root, 'build/trovink')), 16: env('TROVINK16', join(root, 'build/trovink16')) };
const out = env('TROVINK_OUT', join(root, 'build-web'));
const genmidi = env('GENMIDI', join(dirname(native[32]), 'tools/genmidi'));

for (const program of [...Object.values(native), genmidi])
  if (!existsSync(program)) throw new Error(`${program} is missing: build the native programs first (cmake --build build)`);

// The native program's listing and exit code, run in the file's folder with
// the bare name, as the page names the file.
function nativeListing(file, mode, bits) {
  const args = mode === 'total' ? ['/t', basename(file)] : [basename(file)];
  const r = spawnSync(native[bits], args, { cwd: dirname(file), maxBuffer: 1 << 30 });
  return { bytes: r.stdout, exit: r.status };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());
const sjis = new TextDecoder('shift_jis');
const linesOf = (bytes) => sjis.decode(bytes).split('\r\n').slice(0, -1);

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(join(dir, e.name)) : e.isFile() ? [join(dir, e.name)] : [],
  );
}

// A format 0 file of one track holding the given events (delta time 0 each).
function midi(events) {
  const body = Buffer.concat([...events, Buffer.from([0, 0xff, 0x2f, 0])]);
  const len = Buffer.alloc(4);
  len.writeUInt32BE(body.length);
  return Buffer.concat([Buffer.from('MThd\0\0\0\x06\0\0\0\x01\x01\xe0', 'latin1'), Buffer.from('MTrk'), len, body]);
}
const meta = (type, bytes) => Buffer.concat([Buffer.from([0, 0xff, type, bytes.length]), bytes]);

let server;
let chromium;
let page;
let cdp;
let work; // a folder for the made files and the downloads
const requests = [];
const problems = [];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'trovink-web-test-'));
  server = await serve(site);
  chromium = await launch();
  page = await chromium.browser.newPage();
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  cdp = await chromium.browser.target().createCDPSession();
  await page.goto(server.url);
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// --- driving the page ------------------------------------------------------------------

const statusOf = () =>
  page.$eval('#status', (e) => ({ text: e.textContent, kind: e.className, exit: e.dataset.exit, run: e.dataset.run }));

// Runs `action` and waits for the listing that it starts to end.
async function listed(action) {
  const before = (await statusOf()).run;
  await action();
  await page.waitForFunction(
    (before) => {
      const s = document.getElementById('status').dataset;
      return s.exit !== undefined && s.run !== before;
    },
    { timeout: 120_000 },
    before,
  );
  return statusOf();
}

async function open(file) {
  const input = await page.$('#file');
  return listed(() => input.uploadFile(file));
}

async function choose(mode, bits) {
  let status = null;
  for (const [name, value] of [
    ['time', mode],
    ['program', String(bits)],
  ]) {
    const selector = `input[name="${name}"][value="${value}"]`;
    if (!(await page.$eval(selector, (e) => e.checked))) status = await listed(() => page.click(selector));
  }
  return status;
}

// Clicks Save and returns the downloaded file's name and bytes, by way of
// Chromium's own downloads into a fresh folder.  A click that starts no
// download within a while is tried once more (on a loaded machine Chromium
// now and then drops one), and said; a second one fails the test with what
// lay under the pointer, instead of waiting for ever.
async function save() {
  const dir = mkdtempSync(join(work, 'download-'));
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  let begun = false;
  const onBegin = () => {
    begun = true;
  };
  let onProgress;
  const done = new Promise((resolve, reject) => {
    onProgress = (e) => {
      if (e.state === 'completed') resolve();
      else if (e.state === 'canceled') reject(new Error('download canceled'));
    };
  });
  cdp.on('Browser.downloadWillBegin', onBegin);
  cdp.on('Browser.downloadProgress', onProgress);
  try {
    for (let attempt = 1; ; attempt++) {
      await page.click('#save');
      const waited = await Promise.race([done.then(() => true), sleep(begun ? 60_000 : 15_000).then(() => false)]);
      if (waited) break;
      const under = await page.$eval('#save', (b) => {
        const r = b.getBoundingClientRect();
        const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return `#save disabled=${b.disabled}, at ${Math.round(r.x)},${Math.round(r.y)}, under its centre: ${hit?.outerHTML.slice(0, 80)}`;
      });
      if (begun || attempt === 2) throw new Error(`Save: no download ${begun ? 'completed' : 'began'} (${under})`);
      console.log(`# Save started no download; clicked again (${under})`);
    }
  } finally {
    cdp.off('Browser.downloadWillBegin', onBegin);
    cdp.off('Browser.downloadProgress', onProgress);
  }
  const names = readdirSync(dir);
  assert.equal(names.length, 1, `one download, found ${names}`);
  return { name: names[0], bytes: readFileSync(join(dir, names[0])) };
}

// The text of the rows on screen, with their line numbers.
const shownRows = () =>
  page.$$eval('#rows .row', (rows) =>
    rows.map((r) => ({ line: Number(r.firstChild.textContent), text: r.lastChild.textContent, hit: r.classList.contains('hit') })),
  );

async function filter(text) {
  await page.$eval('#filter', (e) => {
    e.value = '';
  });
  await page.type('#filter', text);
  await page.keyboard.press('Enter');
  if (!text) return;
  await page.waitForFunction(() => / of /.test(document.getElementById('filter-status').textContent), {
    timeout: 60_000,
  });
}

// --- the tests ---------------------------------------------------------------------------

describe('the page', () => {
  test('lists examples/example.mid with its Japanese texts and named events', async () => {
    await choose('delta', 32);
    const status = await open(join(root, 'examples/example.mid'));
    assert.equal(status.exit, '0');
    assert.match(status.kind, /\bok\b/);
    assert.match(status.text, /reached the end/);
    const text = (await shownRows()).map((r) => r.text).join('\n');
    for (const expected of [
      'filename=example.mid',
      'marker =はじまり',
      'track_n=ピアノとドラム',
      ';Roland GS reset',
      ';Yamaha XG on',
      'bankselect(gs,xg) mu80 normal (GS)',
    ])
      assert.ok(text.includes(expected), `shown: ${expected}`);
    const shot = join(out, 'web-screenshot.png');
    mkdirSync(out, { recursive: true });
    await page.screenshot({ path: shot });
  });

  test('lists a file dropped on the page, whatever its name', async () => {
    const bytes = [...readFileSync(join(root, 'examples/example.mid'))];
    const status = await listed(() =>
      page.evaluate((bytes) => {
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(bytes)], 'song'));
        for (const type of ['dragenter', 'dragover', 'drop'])
          document.querySelector('.tracks').dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true }));
      }, bytes),
    );
    assert.equal(status.exit, '0');
    assert.equal((await shownRows())[0].text, 'filename=song');
    assert.equal(await page.$eval('#drop', (e) => e.hidden), true);
  });

  test('saves the native listing byte for byte: every fixture and example, both modes, both programs', async () => {
    const files = [...filesUnder(join(root, 'tests/fixtures')), ...filesUnder(join(root, 'examples'))].filter(
      (f) => !f.endsWith('.md'),
    );
    assert.ok(files.length >= 2);
    for (const file of files) {
      await open(file);
      for (const [mode, bits] of [
        ['delta', 32],
        ['total', 32],
        ['total', 16],
        ['delta', 16],
      ]) {
        await choose(mode, bits);
        const status = await statusOf();
        const expected = nativeListing(file, mode, bits);
        const saved = await save();
        const what = `${relative(root, file)} ${mode} ${bits === 16 ? 'trovink16' : 'trovink'}`;
        assert.equal(saved.name, basename(file).replace(/\.[^.]*$/, '') + '.txt', what);
        assert.ok(saved.bytes.equals(expected.bytes), `${what}: the saved listing differs from the native one`);
        assert.equal(status.exit, String(expected.exit), `${what}: exit code`);
      }
    }
    await choose('delta', 32);
  });

  test('shows the message of a damaged file and of a file that is not MIDI', async () => {
    const example = readFileSync(join(root, 'examples/example.mid'));
    const cases = [
      ['cut.mid', example.subarray(0, 140), 'trovink:can\'t read'],
      ['notes.txt', Buffer.from('Not a MIDI file, just notes.\n'), 'trovink:this file is not midi file'],
    ];
    for (const [name, bytes, message] of cases) {
      const file = join(work, name);
      writeFileSync(file, bytes);
      const status = await open(file);
      const expected = nativeListing(file, 'delta', 32);
      assert.equal(linesOf(expected.bytes).at(-1), message);
      assert.equal(status.exit, '1', name);
      assert.match(status.kind, /\berror\b/, name);
      assert.ok(status.text.includes(message), `${name}: ${status.text}`);
      assert.ok((await save()).bytes.equals(expected.bytes), name);
    }
  });

  test('the track list jumps to each track, the filter shows the lines that hold a text', async () => {
    const file = join(root, 'examples/example.mid');
    await open(file);
    const lines = linesOf(nativeListing(file, 'delta', 32).bytes);
    const tracks = await page.$$eval('#tracks button', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(
      tracks.map((t) => t.split(' ').slice(0, 2).join(' ')),
      ['Track 0', 'Track 1'],
    );
    for (const [i, number] of [
      [1, 1],
      [0, 0],
    ]) {
      await page.click(`#tracks li:nth-child(${i + 1}) button`);
      // The track's first line is on screen and marked (at the top, unless
      // the listing ends within a screen of it).
      const rows = await shownRows();
      const marked = rows.filter((r) => r.hit);
      assert.equal(marked.length, 1);
      assert.ok(marked[0].text.startsWith(`track ${number} data length=`), marked[0].text);
      assert.equal(lines[marked[0].line - 1], marked[0].text);
      assert.ok(rows[0] === marked[0] || rows.at(-1).line === lines.length);
    }

    for (const needle of ['F0_sts', 'Roland', 'ピアノ', 'n_off']) {
      await filter(needle);
      const expected = lines.flatMap((l, i) => (l.includes(needle) ? [{ line: i + 1, text: l }] : []));
      assert.ok(expected.length > 0);
      const shown = (await shownRows()).map(({ line, text }) => ({ line, text }));
      assert.deepEqual(shown, expected, needle);
      const marks = await page.$$eval('#rows mark', (ms) => ms.map((m) => m.textContent));
      assert.ok(marks.length >= expected.length && marks.every((m) => m === needle));
    }
    await filter('no such text');
    assert.deepEqual(await shownRows(), []);
    await filter('');
    assert.equal((await shownRows())[0].text, 'filename=example.mid');
  });

  test('a line that is not Shift_JIS is shown as UTF-8 or else as Windows-1252, its neighbours unharmed', async () => {
    const file = join(work, 'texts.mid');
    writeFileSync(
      file,
      midi([
        meta(3, Buffer.from([0x83, 0x73, 0x83, 0x41, 0x83, 0x6d])), // ピアノ in Shift_JIS
        meta(1, Buffer.from('Caf\xe9 cr\xe8me \x80\x81\x9f', 'latin1')),
        meta(1, Buffer.from('naïve ☃ “quotes”', 'utf8')),
        meta(5, Buffer.from([0x82, 0xa0])), // あ
        meta(5, Buffer.from([0x83, 0x5c])), // ソ, whose second byte is a backslash's
      ]),
    );
    const status = await open(file);
    assert.equal(status.exit, '0');
    const text = (await shownRows()).map((r) => r.text);
    const line = (end) => text.find((t) => t.endsWith(end));
    assert.ok(line('track_n=ピアノ'));
    assert.ok(line('=Café crème €\ufffdŸ'), text.join('\n'));
    assert.ok(line('=naïve ☃ “quotes”'), text.join('\n'));
    assert.ok(line('lyric  =あ'), text.join('\n'));
    assert.ok((await save()).bytes.equals(nativeListing(file, 'delta', 32).bytes));

    // The filter matches the text as shown, whichever way a line decodes.
    for (const [needle, ending] of [
      ['é', 'Café crème €\ufffdŸ'],
      ['☃', '“quotes”'],
      ['ソ', 'lyric  =ソ'],
      ['\\', null],
    ]) {
      await filter(needle);
      const shown = (await shownRows()).map((r) => r.text);
      assert.deepEqual(shown.length, ending ? 1 : 0, `${needle}: ${shown}`);
      if (ending) assert.ok(shown[0].endsWith(ending), shown[0]);
    }
    await filter('');
  });

  test('a listing of many blocks and lines: saved, scrolled to its end, tracks and filter', async () => {
    // 2 MB of MIDI: a 23 MB listing, several of the worker's blocks, and
    // more lines than the page can scroll one pixel a line.
    const file = join(work, 'song.mid');
    execFileSync(genmidi, ['2000000', file]);
    const status = await open(file);
    assert.equal(status.exit, '0');
    const expected = nativeListing(file, 'delta', 32);
    assert.ok((await save()).bytes.equals(expected.bytes));
    const lines = linesOf(expected.bytes);
    const sameAsNative = async () => {
      const rows = await shownRows();
      assert.ok(rows.length > 10);
      for (const r of rows) assert.equal(r.text, lines[r.line - 1], `line ${r.line}`);
      return rows;
    };

    const trackLines = lines.flatMap((l, i) => (/^track \d+ data length=/.test(l) ? [i] : []));
    assert.equal((await page.$$('#tracks button')).length, trackLines.length);
    await page.click(`#tracks li:nth-child(${trackLines.length}) button`);
    const top = (await sameAsNative())[0];
    assert.equal(top.line, trackLines.at(-1) + 1);

    await page.keyboard.press('End');
    let rows = await sameAsNative(); // at the end: the rows wholly on screen
    assert.equal(rows.at(-1).line, lines.length);
    await page.keyboard.press('PageUp');
    const up = await sameAsNative();
    assert.equal(up[0].line, rows[0].line - (rows.length - 1));
    await page.keyboard.press('Home');
    assert.equal((await sameAsNative())[0].line, 1);

    await filter('Roland');
    const count = lines.filter((l) => l.includes('Roland')).length;
    assert.ok(count > 100);
    assert.equal(
      await page.$eval('#filter-status', (e) => e.textContent),
      `${count.toLocaleString('en')} of ${lines.length.toLocaleString('en')} lines`,
    );
    await page.focus('#viewport');
    await page.keyboard.press('End');
    rows = await sameAsNative();
    assert.equal(rows.at(-1).line, lines.findLastIndex((l) => l.includes('Roland')) + 1);
    await filter('');
  });

  test('asks nothing of any host but the one serving it, and reports no error', () => {
    assert.ok(requests.some((u) => u.endsWith('/trovink.wasm')), 'the requests are seen');
    for (const url of requests) {
      const u = new URL(url);
      const host = u.protocol === 'blob:' ? new URL(u.pathname).hostname : u.hostname;
      assert.ok(host === '127.0.0.1' || u.protocol === 'data:', `request to ${url}`);
    }
    assert.deepEqual(problems, []);
  });
});
