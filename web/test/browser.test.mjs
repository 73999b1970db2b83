// trovink.html in headless Chromium and Firefox and in WebKit (MiniBrowser
// under Xvfb, webkit.mjs), opened from disk and served
// on 127.0.0.1, against the native programs: what the page saves is byte
// for byte what trovink or trovink16 writes for the same file name; what it
// shows is `trovink FILE | trovink-utf8`, line for line; the track list,
// the filter, the messages and the layouts of a phone and a desktop; and no
// request goes to any host.
//
// Environment (set by the CTest test web_browser): TROVINK_PAGE (the built
// trovink.html), TROVINK, TROVINK16 and TROVINK_UTF8 (the native programs),
// GENMIDI (the native build's tools/genmidi), TROVINK_OUT (where the
// screenshots go), TROVINK_NODE_MODULES (puppeteer-core); CHROMIUM and
// FIREFOX (optional; else chromium and firefox-esr on PATH); WEBKIT_WEBDRIVER
// and MINIBROWSER (optional; else WebKitWebDriver on PATH and the
// MiniBrowser of webkit2gtk); TROVINK_BROWSERS (optional: any of
// "chromium", "firefox" and "webkit"; all three by default; WebKit is
// skipped, and says why, where WebKitWebDriver, MiniBrowser or Xvfb is
// missing);
// TROVINK_HOW (optional: "file", "served" or both, the default).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, relative } from 'node:path';
import { env, fileUrl, launch, root, serve, sleep } from './harness.mjs';
import { webkitMissing } from './webkit.mjs';

const pagePath = env('TROVINK_PAGE', join(root, 'build-web/trovink.html'));
const native = { 32: env('TROVINK', join(root, 'build/trovink')), 16: env('TROVINK16', join(root, 'build/trovink16')) };
const utf8Program = env('TROVINK_UTF8', join(dirname(native[32]), 'trovink-utf8'));
const midiProgram = env('TROVINK_MIDI', join(dirname(native[32]), 'trovink-midi'));
const out = env('TROVINK_OUT', join(root, 'build-web'));
const genmidi = env('GENMIDI', join(dirname(native[32]), 'tools/genmidi'));
const browsers = (process.env.TROVINK_BROWSERS || 'chromium firefox webkit').split(/[\s,]+/).filter(Boolean);
const webkitSkip = browsers.includes('webkit') ? webkitMissing() : null;
if (webkitSkip) console.log(`# WebKit is skipped: ${webkitSkip} missing`);

for (const program of [pagePath, ...Object.values(native), utf8Program, midiProgram, genmidi])
  if (!existsSync(program)) throw new Error(`${program} is missing: build the page and the native programs first`);

const MODES = [
  ['delta', 32, ''],
  ['total', 32, '.t'],
  ['total', 16, '.t.16'],
  ['delta', 16, '.16'],
];
const TEXTS = ['auto', 'japanese', 'western', 'utf-8'];

// The native program's listing and exit code, run in the file's folder with
// the bare name, as the page names the file.
function nativeListing(file, mode = 'delta', bits = 32) {
  const args = mode === 'total' ? ['/t', basename(file)] : [basename(file)];
  const r = spawnSync(native[bits], args, { cwd: dirname(file), maxBuffer: 1 << 30 });
  return { bytes: r.stdout, exit: r.status };
}

// `trovink FILE | trovink-utf8`: the text the page shows.
function shownText(listing, texts = 'auto') {
  const args = texts === 'auto' ? [] : [`--texts=${texts}`];
  const r = spawnSync(utf8Program, args, { input: listing, maxBuffer: 1 << 30 });
  assert.equal(r.status, 0, `trovink-utf8 ${args}: ${r.stderr}`);
  return r.stdout;
}
const textsChoice = spawnSync(utf8Program, ['--texts=western'], { input: '' }).status === 0;

// Control characters show as their pictures; tabs stay tabs.
const pictured = (line) =>
  line.replace(/[\u0000-\u0008\u000b-\u001f\u007f]/g, (c) => (c === '\u007f' ? '\u2421' : String.fromCharCode(0x2400 + c.charCodeAt(0))));
const linesOf = (utf8) => {
  const lines = utf8.toString('utf8').split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
};

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesUnder(join(dir, e.name)) : e.isFile() ? [join(dir, e.name)] : [],
  );
}
const corpus = [...filesUnder(join(root, 'tests/fixtures')), ...filesUnder(join(root, 'examples'))].filter(
  (f) => !/(\.md|README)$/.test(f),
);

// A format 0 file of one track holding the given events (delta time 0 each).
function midi(events) {
  const body = Buffer.concat([...events, Buffer.from([0, 0xff, 0x2f, 0])]);
  const len = Buffer.alloc(4);
  len.writeUInt32BE(body.length);
  return Buffer.concat([Buffer.from('MThd\0\0\0\x06\0\0\0\x01\x01\xe0', 'latin1'), Buffer.from('MTrk'), len, body]);
}
const meta = (type, bytes) => {
  const length = bytes.length < 0x80 ? [bytes.length] : [0x80 | (bytes.length >> 7), bytes.length & 0x7f];
  return Buffer.concat([Buffer.from([0, 0xff, type, ...length]), bytes]);
};
const hex = (s) => Buffer.from(s.replace(/ /g, ''), 'hex');

// The decoder's table cases, each a text of its own, in one file.
function textsFixture() {
  const cases = [
    'A9 20 31 39 39 35', // © 1995
    '4D E4 64 63 68 65 6E', // Mädchen
    '48 E9 6C E8 6E 65', // Hélène
    '54 68 E9 72 E8 73 65', // Thérèse
    '43 41 4E C7 C3 4F', // CANÇÃO
    '43 68 6F 70 69 6E 3A 20 C9 74 75 64 65', // Chopin: Étude
    '82 B3 82 AD 82 E7', // さくら
    'CB DF B1 C9', // ﾋﾟｱﾉ
    '8D EC 8B C8', // 作曲
    '8B C8', // 曲
    '87 40', // ①
    '42 61 73 73 20 B7 DE C0 B0', // Bass ｷﾞﾀｰ
    '43 61 66 C3 A9', // Café in UTF-8
    '7B 40 4C 41 54 49 4E 7D 47 72 FC DF 65', // {@LATIN}Grüße
    '82 71 82 8F 82 8C 82 81 82 8E 82 84', // Ｒｏｌａｎｄ, full-width
    'F0 40 F9 FC', // the user-defined rows
    '41 0D 0A 42 01 1F 7F', // a line feed inside a text, control bytes
  ];
  const events = [meta(3, Buffer.from([0x82, 0xb3, 0x82, 0xad, 0x82, 0xe7]))]; // a Japanese title
  for (const c of cases) events.push(meta(1, hex(c)));
  for (const syllable of ['BB', 'B8', 'D7']) events.push(meta(5, hex(syllable))); // one-syllable lyrics
  // 1,500 bytes of Shift_JIS kana: a text cut at 1023 bytes.
  const kana = Buffer.alloc(1500);
  for (let i = 0; i < 1500; i += 2) kana.set([0x82, 0xa0 + ((i / 2) % 20)], i);
  events.push(meta(1, kana));
  return midi(events);
}

for (const browserName of browsers) {
  for (const how of (process.env.TROVINK_HOW || 'file served').split(/[\s,]+/)) {
    const skip = browserName === 'webkit' && webkitSkip ? `WebKit cannot run here: ${webkitSkip} missing` : false;
    describe(`${browserName}, trovink.html ${how === 'file' ? 'opened from file://' : 'served on 127.0.0.1'}`, { skip }, () => {
      let server = null;
      let browser;
      let page;
      let work; // a folder for the made files
      let url;
      const requests = [];
      const problems = [];

      before(async () => {
        work = mkdtempSync(join(tmpdir(), 'trovink-web-test-'));
        if (how === 'served') server = await serve(pagePath);
        url = server ? server.url : fileUrl(pagePath);
        browser = await launch(browserName);
        page = await browser.browser.newPage();
        page.on('request', (r) => requests.push(r.url()));
        page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
        page.on('console', (m) => {
          if (m.type() === 'error') problems.push(`console: ${m.text()}`);
        });
        await page.goto(url);
        await page.waitForFunction(() => document.getElementById('status').dataset.state === 'ready', { timeout: 30_000 });
      });

      after(async () => {
        await browser?.close();
        await server?.close();
        if (work) rmSync(work, { recursive: true, force: true });
      });

      // --- driving the page ----------------------------------------------------------

      const statusOf = () =>
        page.$eval('#status', (e) => ({ text: e.textContent, state: e.dataset.state, exit: e.dataset.exit, run: e.dataset.run }));

      // Runs `action` and waits for the listing that it starts to be shown.
      async function listed(action) {
        const before = (await statusOf()).run;
        await action();
        await page.waitForFunction(
          (before) => {
            const s = document.getElementById('status').dataset;
            return s.exit !== undefined && s.run !== before && document.querySelectorAll('#rows .row').length > 0;
          },
          { timeout: 120_000 },
          before,
        );
        return statusOf();
      }

      async function open(file) {
        if (await page.$eval('#filter', (e) => e.value)) await clearFilter();
        const input = await page.$('#file');
        return listed(() => input.uploadFile(file));
      }

      async function choose(mode, bits, texts = 'auto') {
        for (const selector of [`input[name="time"][value="${mode}"]`, `input[name="program"][value="${bits}"]`]) {
          const state = await page.$eval(selector, (e) => ({ checked: e.checked, disabled: e.disabled }));
          if (!state.checked && !state.disabled) await listed(() => page.click(selector));
        }
        const value = String(TEXTS.indexOf(texts));
        if ((await page.$eval('#texts', (e) => e.value)) !== value) await listed(() => page.select('#texts', value));
      }

      // Clicks a save button and returns the downloaded file's name and
      // bytes.  A click that starts no download within a while is tried once
      // more (on a loaded machine a browser now and then drops one), and said.
      async function save(button = '#save') {
        for (let attempt = 1; ; attempt++) {
          browser.downloads.begin();
          await page.click(button);
          const saved = await browser.downloads.file(attempt === 1 ? 20_000 : 60_000);
          if (saved) return saved;
          if (attempt === 2) throw new Error(`${button}: no download`);
          console.log(`# ${button} saved nothing; clicked again`);
        }
      }

      // The rows on screen: line number (the gutter's and aria-rowindex), text,
      // marks.
      const shownRows = () =>
        page.$$eval('#rows .row', (rows) =>
          rows.map((r) => ({
            line: Number(r.firstChild.textContent),
            index: Number(r.getAttribute('aria-rowindex')),
            text: r.lastChild.textContent,
            hit: r.classList.contains('hit'),
            selected: r.classList.contains('selected'),
            marks: [...r.querySelectorAll('mark')].map((m) => m.textContent),
          })),
        );

      // Waits for rows to show that satisfy `ok(rows)`.
      async function rowsWhen(ok, what) {
        for (const end = Date.now() + 20_000; Date.now() < end; await sleep(20)) {
          const rows = await shownRows();
          if (rows.length && ok(rows)) return rows;
        }
        throw new Error(`rows: ${what}: ${JSON.stringify((await shownRows()).slice(0, 3))}`);
      }

      // Every line of the listing as the page shows it, a page at a time.
      async function everyShownLine(count) {
        await page.focus('#viewport');
        await page.keyboard.press('Home');
        const seen = [];
        let rows = await rowsWhen((r) => r[0].line === 1, 'at the top');
        for (;;) {
          for (const r of rows) {
            assert.equal(r.index, r.line, 'aria-rowindex is the line number');
            seen[r.line - 1] = r.text;
          }
          const last = rows.at(-1).line;
          if (last >= count) break;
          await page.keyboard.press('PageDown');
          rows = await rowsWhen((r) => r[0].line > rows[0].line, 'a page down');
        }
        return seen;
      }

      async function filter(text, exact = false) {
        const before = await page.$eval('#filter-status', (e) => e.dataset.gen);
        if ((await page.$eval('#exact', (e) => e.checked)) !== exact) await page.click('#exact');
        // Set as typed (typing characters beyond a keyboard's is not what is tested).
        await page.$eval(
          '#filter',
          (e, text) => {
            e.value = text;
            e.dispatchEvent(new Event('input', { bubbles: true }));
          },
          text,
        );
        await page.focus('#filter');
        await page.keyboard.press('Enter');
        if (!text) return null;
        // The search for this text (after the input's own, or Enter's).
        await page.waitForFunction(
          (before, text, exact) => {
            const e = document.getElementById('filter-status');
            return e.dataset.state === 'done' && e.dataset.gen !== before && e.dataset.found === text && e.dataset.exact === String(exact);
          },
          { timeout: 60_000 },
          before,
          text,
          exact,
        );
        await page.waitForFunction(() => /match 1 of|no line/.test(document.getElementById('filter-status').textContent));
        return page.$eval('#filter-status', (e) => ({ text: e.textContent, count: Number(e.dataset.count) }));
      }

      // Clicks a button once it is enabled (the edit bar's follow the line
      // selected, once its row is drawn).
      async function clickWhenEnabled(selector) {
        await page.waitForFunction((selector) => !document.querySelector(selector).disabled, {}, selector);
        await page.click(selector);
      }

      async function clearFilter() {
        await page.$eval('#filter', (e) => {
          e.value = '';
        });
        await page.focus('#filter');
        await page.keyboard.press('Enter');
      }

      // The tracks as the native listing and trovink-utf8 give them.
      function expectedTracks(lines) {
        const tracks = [];
        lines.forEach((l, i) => {
          const m = /^track (\S+) data length=/.exec(l);
          if (m && i > 0 && lines[i - 1].startsWith('----------')) tracks.push({ number: m[1], line: i, lines: 0, name: '' });
          const open = tracks.at(-1);
          if (!open || open.lines) return;
          if (/^---------- track \S+ end/.test(l)) open.lines = i + 1 - open.line;
          else if (!open.name && / meta t=x 3 l=/.test(l) && l.includes('track_n=')) open.name = l.slice(l.indexOf('track_n=', l.indexOf(' meta t=x 3 l=')) + 8);
        });
        for (const [i, t] of tracks.entries()) if (!t.lines) t.lines = (tracks[i + 1]?.line ?? lines.length) - t.line;
        return tracks;
      }

      const shownTracks = () =>
        page.$$eval('#tracks button', (bs) =>
          bs.map((b) => ({
            head: b.querySelector('.track').textContent,
            name: b.querySelector('.name').textContent,
            len: b.querySelector('.len').textContent,
            line: Number(b.dataset.line),
          })),
        );

      // What the page shows and saves of `file`, against the native programs.
      async function checkFile(file) {
        const what = relative(root, file) || basename(file);
        await choose('delta', 32);
        await open(file);
        const listing = nativeListing(file);
        const text = shownText(listing.bytes);
        const lines = linesOf(text);
        assert.deepEqual(await everyShownLine(lines.length), lines.map(pictured), `${what}: the lines shown`);
        const asShown = await save('#save-shown');
        assert.equal(asShown.name, basename(file).replace(/\.[^.]*$/, '') + '.utf8.txt', what);
        assert.ok(asShown.bytes.equals(text), `${what}: the text saved as shown is not trovink-utf8's`);

        const midi = await save('#save-midi');
        assert.equal(midi.name, basename(file), what);
        assert.ok(midi.bytes.equals(readFileSync(file)), `${what}: the MIDI file saved unedited is not the file opened`);

        const tracks = expectedTracks(lines);
        assert.deepEqual(
          await shownTracks(),
          tracks.map((t) => ({ head: `Track ${t.number}`, name: t.name, len: `${t.lines.toLocaleString('en')} lines`, line: t.line })),
          `${what}: the track list`,
        );

        for (const [mode, bits, suffix] of MODES) {
          await choose(mode, bits);
          const status = await statusOf();
          const expected = nativeListing(file, mode, bits);
          const saved = await save();
          const run = `${what} ${mode} ${bits === 16 ? 'trovink16' : 'trovink'}`;
          assert.equal(saved.name, basename(file).replace(/\.[^.]*$/, '') + suffix + '.txt', run);
          assert.ok(saved.bytes.equals(expected.bytes), `${run}: the saved listing differs from the native one`);
          assert.equal(status.exit, String(expected.exit), `${run}: exit code`);
        }
        await choose('delta', 32);
      }


      // --- the picture -----------------------------------------------------------------

      // What the picture drew (its box's data attributes), once it is drawn
      // for the listing shown.
      async function drawnPicture() {
        await page.waitForFunction(
          () => {
            const d = document.getElementById('picture-box').dataset;
            return d.state === 'drawn' && d.run === document.getElementById('status').dataset.run && d.drawnView === d.view;
          },
          { timeout: 60_000 },
        );
        const d = await page.$eval('#picture-box', (e) => {
          const r = e.getBoundingClientRect();
          return { ...e.dataset, left: r.left, top: r.top, width: r.width, height: r.height };
        });
        return { ...d, lanes: JSON.parse(d.lanes), from: Number(d.from), to: Number(d.to), gutter: Number(d.gutter), plot: Number(d.plot) };
      }

      // Where the picture draws a tick and a key of a track's lane, in the window.
      function placeOf(picture, tick, track, key) {
        const lane = picture.lanes.find((l) => l.kind === 'track' && l.track === track);
        const keys = lane.highest - lane.lowest + 1;
        return {
          x: picture.left + picture.gutter + ((tick - picture.from) / (picture.to - picture.from)) * picture.plot,
          y: picture.top + lane.y + ((lane.highest - key + 0.5) * lane.h) / keys,
        };
      }

      // The note counts of trovink-utf8 --summary=json FILE, track by track.
      function summaryNotes(file) {
        const r = spawnSync(utf8Program, ['--summary=json', basename(file)], { cwd: dirname(file) });
        assert.equal(r.status, 0, r.stderr.toString());
        return JSON.parse(r.stdout.toString('utf8')).tracks.map((t) => t.notes);
      }

      // The line marked in the listing (1 from the top), once it is `line`.
      const markedLine = async (line, what) => (await rowsWhen((r) => r.some((x) => x.hit && x.line === line), what)).find((x) => x.hit).line;

      // --- the tests -------------------------------------------------------------------

      test('every fixture and example: the lines shown, both saves in every mode, the track list', async () => {
        assert.ok(corpus.length >= 2);
        for (const file of corpus) await checkFile(file);
      });

      test("the decoder's table cases read as trovink-utf8 reads them, with each texts choice", async () => {
        const file = join(work, 'texts.mid');
        writeFileSync(file, textsFixture());
        await checkFile(file);
        const listing = nativeListing(file).bytes;
        for (const texts of textsChoice ? TEXTS : ['auto']) {
          await choose('delta', 32, texts);
          const lines = linesOf(shownText(listing, texts));
          assert.deepEqual(await everyShownLine(lines.length), lines.map(pictured), `texts ${texts}`);
          assert.ok((await save()).bytes.equals(listing), `texts ${texts}: the listing's bytes are unchanged`);
        }
        await choose('delta', 32, 'auto');
      });

      test('a damaged file, a file that is not MIDI, a cut file and a saved listing say what they are', async () => {
        const example = readFileSync(join(root, 'examples/example.mid'));
        for (const [name, bytes, message] of [
          ['missing.mid', example.subarray(0, 140), "trovink:can't read"],
          ['chunk.mid', Buffer.from(example.toString('latin1').replace('MTrk', 'MTrx'), 'latin1'), 'trovink:this file is not midi file'],
        ]) {
          const file = join(work, name);
          writeFileSync(file, bytes);
          const status = await open(file);
          const expected = nativeListing(file);
          assert.equal(linesOf(shownText(expected.bytes)).at(-1), message);
          assert.equal(expected.exit, 1);
          assert.equal(status.exit, '1', name);
          assert.equal(status.state, 'error', name);
          assert.ok(status.text.includes(message) && status.text.includes('exit 1'), `${name}: ${status.text}`);
          const rows = await page.$$eval('#rows .row.last-error', (rs) => rs.map((r) => r.lastChild.textContent));
          assert.deepEqual(rows.length ? rows : [message], [message]);
          assert.ok((await save()).bytes.equals(expected.bytes), name);
        }

        // Ends inside track 1's data: listed as far as it goes, exit 0, and a warning.
        const cut = join(work, 'cut.mid');
        writeFileSync(cut, example.subarray(0, 200));
        const status = await open(cut);
        assert.equal(nativeListing(cut).exit, 0);
        assert.equal(status.exit, '0');
        assert.equal(status.state, 'warning', status.text);
        assert.match(status.text, /cut\.mid ends inside track 1 of 2 \(52 of 109 data bytes read\)/);
        assert.ok((await save()).bytes.equals(nativeListing(cut).bytes));
        // Bytes after the last track: the same, with their own warning.
        const padded = join(work, 'padded.mid');
        writeFileSync(padded, Buffer.concat([example, Buffer.alloc(16)]));
        const after = await open(padded);
        assert.equal(after.exit, '0');
        assert.equal(after.state, 'warning', after.text);
        assert.match(after.text, /padded\.mid has 16 bytes after its last track/);

        // A listing that trovink saved opens as a listing.
        const file = join(root, 'examples/example.mid');
        const saved = join(work, 'example.t.txt');
        writeFileSync(saved, nativeListing(file, 'total').bytes);
        const shown = await open(saved);
        assert.equal(shown.state, 'ok');
        assert.match(shown.text, /example\.t\.txt: a listing that trovink saved/);
        const lines = linesOf(shownText(readFileSync(saved)));
        assert.deepEqual(await everyShownLine(lines.length), lines.map(pictured));
        assert.equal((await shownTracks()).length, 2);
        const again = await save();
        assert.equal(again.name, 'example.t.txt');
        assert.ok(again.bytes.equals(readFileSync(saved)));
        assert.ok((await save('#save-shown')).bytes.equals(shownText(readFileSync(saved))));
        const midi = await save('#save-midi');
        assert.equal(midi.name, 'example.mid');
        assert.ok(midi.bytes.equals(readFileSync(file)), 'the MIDI file rebuilt from a saved listing');

        // A file that is neither a MIDI file nor a listing shows as trovink-utf8 shows it.
        const notes = join(work, 'notes.txt');
        writeFileSync(notes, Buffer.concat([Buffer.from('Not a MIDI file, just notes.\n'), Buffer.from([0x82, 0xa0]), Buffer.from(' and more\n')]));
        await open(notes);
        const notesLines = linesOf(spawnSync(utf8Program, [basename(notes)], { cwd: work }).stdout);
        assert.deepEqual(await everyShownLine(notesLines.length), notesLines.map(pictured));
      });

      test('an edited line saved as the MIDI file is what trovink-midi --like writes; a refused edit saves nothing', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        const lines = linesOf(shownText(nativeListing(file).bytes));
        // The native program on the same edit, its listing named as the page names it.
        const native = (edited) => {
          writeFileSync(join(work, 'example.utf8.txt'), edited.map((l) => `${l}\n`).join(''));
          const r = spawnSync(midiProgram, ['--like', file, 'example.utf8.txt', 'out.mid'], { cwd: work });
          return { exit: r.status, messages: r.stderr.toString('utf8'), bytes: r.status === 0 ? readFileSync(join(work, 'out.mid')) : null };
        };
        const editState = () => page.$eval('#edit-status', (e) => e.dataset.edited);
        // Edits the first line that holds `from` (selected through the filter).
        async function edit(from, to) {
          await filter(from);
          // A click that lands while the filter's selection is still being
          // drawn (WebKit under load) opens nothing: it is given again.
          for (let tries = 1; ; ++tries) {
            await page.click('#edit-line');
            try {
              await page.waitForFunction(() => document.getElementById('edit-text').dataset.row !== undefined, { timeout: 5000 });
              break;
            } catch (e) {
              if (tries === 3) throw e;
            }
          }
          const text = await page.$eval('#edit-text', (e) => e.value);
          assert.ok(text.includes(from), text);
          await page.$eval('#edit-text', (e, value) => { e.value = value; }, text.replace(from, to));
          await page.focus('#edit-text');
          await page.keyboard.press('Enter');
          await page.waitForFunction(() => document.getElementById('edit-status').dataset.edited === 'true');
        }
        const at = lines.findIndex((l) => l.includes('k=x3c'));
        assert.ok(at > 0);
        // Whether leaving the page would ask first.
        const asks = () =>
          page.evaluate(() => {
            const e = new Event('beforeunload', { cancelable: true });
            dispatchEvent(e);
            return e.defaultPrevented;
          });

        // Escape keeps nothing.
        await filter('k=x3c');
        await clickWhenEnabled('#edit-line');
        await page.waitForFunction(() => document.getElementById('edit-text').dataset.row !== undefined);
        await page.focus('#edit-text');
        await page.keyboard.press('Escape');
        assert.equal(await page.$eval('#editor', (e) => e.hidden), true);
        assert.equal(await editState(), 'false');
        await clearFilter();

        const edited = lines.slice();
        edited[at] = edited[at].replace('k=x3c', 'k=x3e');
        await edit('k=x3c', 'k=x3e');
        const expected = native(edited);
        assert.equal(expected.exit, 0, expected.messages);
        assert.equal(await asks(), true, 'an edit not saved: leaving asks');
        const saved = await save('#save-midi');
        assert.equal(await asks(), false, 'saved: leaving does not ask');
        assert.equal(saved.name, 'example.mid');
        assert.ok(saved.bytes.equals(expected.bytes), 'the edited MIDI file is not trovink-midi --like\'s');
        assert.ok(!saved.bytes.equals(readFileSync(file)));
        assert.equal(await page.$eval('#messages', (e) => (e.hidden ? '' : e.textContent)), expected.messages, 'the notes');

        edited[at] = edited[at].replace('k=x3e', 'k=xzz');
        await edit('k=x3e', 'k=xzz');
        const refused = native(edited);
        assert.equal(refused.exit, 1);
        assert.match(refused.messages, new RegExp(`^trovink-midi: example\\.utf8\\.txt:${at + 1}:\\d+: error: `, 'm'));
        browser.downloads.begin();
        await page.click('#save-midi');
        await page.waitForFunction(() => document.getElementById('status').dataset.state === 'error');
        assert.equal(await page.$eval('#messages', (e) => e.textContent), refused.messages);
        assert.match(await page.$eval('#status', (e) => e.textContent), /nothing was saved/);
        assert.equal(await browser.downloads.file(2000), null, 'a refused listing saves nothing');

        // Undone twice: no edit left, and the file opened again.
        for (let i = 0; i < 2; i++) {
          const before = await page.$eval('#undo', (e) => e.disabled);
          assert.equal(before, false);
          await page.click('#undo');
          await sleep(200);
        }
        await page.waitForFunction(() => document.getElementById('edit-status').dataset.edited === 'false');
        assert.equal(await asks(), false, 'no edit: leaving does not ask');
        assert.ok((await save('#save-midi')).bytes.equals(readFileSync(file)));
        await clearFilter();
      });

      test('the picture: each track’s notes as trovink-utf8 --summary=json counts them; a click shows a line, the line selected its place', async () => {
        const many = join(work, 'parts.mid');
        execFileSync(genmidi, ['60000', many]);
        for (const file of [join(root, 'examples/example.mid'), join(root, 'tests/fixtures/damage.mid'), many]) {
          await open(file);
          const picture = await drawnPicture();
          assert.equal(picture.notes, summaryNotes(file).join(','), `${basename(file)}: the notes drawn, track by track`);
          const tracks = picture.lanes.filter((l) => l.kind === 'track');
          assert.equal(tracks.length, summaryNotes(file).length);
        }

        const file = join(root, 'examples/example.mid');
        await open(file);
        const lines = linesOf(shownText(nativeListing(file).bytes));
        const lineOf = (text) => lines.findIndex((l) => l.includes(text)) + 1;
        const picture = await drawnPicture();
        assert.deepEqual(
          picture.lanes.map((l) => l.name),
          ['Bars', 'Time', 'Tempo (BPM)', 'Time signatures', 'Markers', 'Lyrics', 'Exclusive', '0 trovink example', '1 ピアノとドラム'],
        );
        assert.equal(picture.from, 0);
        assert.ok(picture.to >= 1920, 'the whole song fits');

        // A click on the note of key 60 (3c) of track 1, which sounds from tick 0 to 960.
        const note = placeOf(picture, 300, 1, 0x3c);
        await page.mouse.click(note.x, note.y);
        assert.equal(await markedLine(lineOf('nt_on k=x3c'), 'the note clicked'), lineOf('nt_on k=x3c'));
        await page.waitForFunction(() => document.getElementById('picture-box').dataset.cursor === '0');
        // A click on the marker and on the lyric.
        const laneY = (kind) => {
          const lane = picture.lanes.find((l) => l.kind === kind);
          return picture.top + lane.y + lane.h / 2;
        };
        const tickX = (tick) => picture.left + picture.gutter + ((tick - picture.from) / (picture.to - picture.from)) * picture.plot;
        await page.mouse.click(tickX(0) + 1, laneY('markers'));
        await markedLine(lineOf('marker ='), 'the marker clicked');
        await page.mouse.click(tickX(1920) + 1, laneY('lyrics'));
        await markedLine(lineOf('lyric  ='), 'the lyric clicked');
        await page.waitForFunction(() => document.getElementById('picture-box').dataset.cursor === '1920');
        await page.mouse.click(tickX(0) + 1, laneY('exclusive'));
        await markedLine(lineOf('F0_sts'), 'the exclusive message clicked');

        // A line selected in the listing: the cursor stands at its tick.
        await filter('c_prs');
        await page.waitForFunction(() => document.getElementById('picture-box').dataset.cursor === '480');
        await clearFilter();

        // The keyboard zooms and pans; 0 shows the whole song again.
        await page.focus('#picture-box');
        const shown = async () => {
          const p = await drawnPicture();
          return [p.from, p.to];
        };
        const [from, to] = await shown();
        await page.keyboard.press('+');
        await page.waitForFunction((to) => Number(document.getElementById('picture-box').dataset.to) < to, {}, to);
        const [zoomedFrom, zoomedTo] = await shown();
        assert.ok(zoomedTo - zoomedFrom < (to - from) * 0.7, `zoomed in: ${zoomedFrom} to ${zoomedTo}`);
        await page.keyboard.press('ArrowRight');
        await page.waitForFunction((f) => Number(document.getElementById('picture-box').dataset.from) > f, {}, zoomedFrom);
        await page.keyboard.press('0');
        await page.waitForFunction((to) => Number(document.getElementById('picture-box').dataset.from) === 0 && Number(document.getElementById('picture-box').dataset.to) === to, {}, to);
      });

      // --- the picture: touch, a note's tip, key signatures, format 2 ---------------

      // Fingers on the picture, together: each path's first place down, its
      // places in turn, then up.  Chromium through CDP (every finger in each
      // event), Firefox through WebDriver BiDi (puppeteer's touchscreen),
      // WebKit through WebDriver's actions where its driver has touch.
      async function fingers(paths) {
        if (browserName === 'chromium') {
          const cdp = await page.createCDPSession();
          const points = (k) => paths.map((path, id) => ({ x: Math.round(path[k].x), y: Math.round(path[k].y), id, radiusX: 1, radiusY: 1, force: 0.5 }));
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: points(0) });
          for (let k = 1; k < paths[0].length; k++) {
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: points(k) });
            await sleep(16);
          }
          await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
          await cdp.detach();
        } else if (browserName === 'firefox') {
          const touches = [];
          for (const path of paths) touches.push(await page.touchscreen.touchStart(path[0].x, path[0].y));
          for (let k = 1; k < paths[0].length; k++) for (let i = 0; i < paths.length; i++) await touches[i].move(paths[i][k].x, paths[i][k].y);
          for (const touch of touches) await touch.end();
        } else await page.touch(paths);
      }
      // `steps` places from a to b.
      const along = (a, b, steps) => Array.from({ length: steps + 1 }, (_, k) => ({ x: a.x + ((b.x - a.x) * k) / steps, y: a.y + ((b.y - a.y) * k) / steps }));
      const pictureData = () => page.$eval('#picture-box', (e) => ({ ...e.dataset }));
      const tipIs = (text) => page.waitForFunction((text) => document.getElementById('picture-box').dataset.tip === text, { timeout: 10_000 }, text);
      // trovink-utf8 --bars --clock's columns of the line that holds `text`.
      function columnsOf(file, text) {
        const r = spawnSync(utf8Program, ['--bars', '--clock'], { input: nativeListing(file).bytes });
        const line = linesOf(r.stdout).find((l) => l.includes(text));
        return line.trim().split(/\s+/).slice(0, 2).join(' ');
      }

      test('the picture by touch: a tap tells a note and shows its line, one finger pans, two pinch', async (t) => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        const lines = linesOf(shownText(nativeListing(file).bytes));
        let picture = await drawnPicture();
        // A tap on the note of key 60 of track 1 (0 to 960 at 120 BPM),
        // which must reach the page as a touch.
        const note = placeOf(picture, 300, 1, 0x3c);
        await page.evaluate(() => {
          const box = document.getElementById('picture-box');
          box.addEventListener('pointerdown', (e) => (box.dataset.pointerType = e.pointerType), { once: true });
        });
        let refused = null;
        try {
          await fingers([[note]]);
        } catch (e) {
          refused = e.message.split('\n')[0];
        }
        const kind = await page.$eval('#picture-box', (e) => e.dataset.pointerType);
        if (browserName === 'webkit' && (refused || kind !== 'touch')) {
          const reason = `WebKitWebDriver gives no touch input: ${refused || `its touch actions reach the page as pointerType "${kind}"`}`;
          console.log(`# ${reason}`);
          t.skip(reason);
          return;
        }
        assert.equal(refused, null);
        assert.equal(kind, 'touch');
        await tipIs(`C 4  ch=0  velocity 100  at ${columnsOf(file, 'nt_on k=x3c')}  length 960 ticks (1.000 s)`);
        const on = lines.findIndex((l) => l.includes('nt_on k=x3c')) + 1;
        assert.equal(await markedLine(on, 'the note tapped'), on);

        // Two fingers apart zoom in around their middle; nearer, out again.
        const y = picture.top + picture.lanes.find((l) => l.kind === 'tempo').y + 4;
        const middle = picture.left + picture.gutter + picture.plot / 2;
        await fingers([along({ x: middle - 20, y }, { x: middle - 80, y }, 6), along({ x: middle + 20, y }, { x: middle + 80, y }, 6)]);
        await page.waitForFunction((span) => { const d = document.getElementById('picture-box').dataset; return d.to - d.from < span * 0.5; }, { timeout: 10_000 }, picture.to - picture.from);
        picture = await drawnPicture();
        const span = picture.to - picture.from;
        // One finger to the left: later ticks, the span kept.
        await fingers([along({ x: middle + 60, y }, { x: middle - 60, y }, 6)]);
        await page.waitForFunction((from) => Number(document.getElementById('picture-box').dataset.from) > from, { timeout: 10_000 }, picture.from);
        const panned = await drawnPicture();
        assert.ok(Math.abs(panned.to - panned.from - span) < 1, `panned: ${panned.from} to ${panned.to}, the span ${span}`);
        assert.ok(panned.from - picture.from > ((60 / picture.plot) * span), `panned by about 120 px of ${picture.plot}: from ${picture.from} to ${panned.from}`);
        await fingers([along({ x: middle - 80, y }, { x: middle - 20, y }, 6), along({ x: middle + 80, y }, { x: middle + 20, y }, 6)]);
        await page.waitForFunction((span) => { const d = document.getElementById('picture-box').dataset; return d.to - d.from > span * 1.5; }, { timeout: 10_000 }, span);
      });

      test('the picture tells a note under the pointer, names key signatures, and rules a format 2 file by each track’s time', async () => {
        const file = join(root, 'tests/fixtures/format2.mid');
        await open(file);
        let picture = await drawnPicture();
        assert.deepEqual(
          picture.lanes.map((l) => l.kind),
          ['ruler', 'clock', 'tempo', 'signatures', 'keys', 'track', 'track'],
        );
        assert.equal(picture.lanes.find((l) => l.kind === 'keys').name, 'Key signatures');
        let data = await pictureData();
        // Track 0's time line at first: 4/4 bars of 1,920 ticks.
        assert.equal(data.ruler, '0');
        assert.equal(data.bars, '0,1920,3840');
        const tickX = (tick) => picture.left + picture.gutter + ((tick - picture.from) / (picture.to - picture.from)) * picture.plot;
        const laneY = (kind) => picture.top + picture.lanes.find((l) => l.kind === kind).y + picture.lanes.find((l) => l.kind === kind).h / 2;
        await page.mouse.move(tickX(0) + 1, laneY('keys'));
        await tipIs('D major');

        // Hovering track 1's A 4 (tick 1440, 60 BPM) tells it by its own time line.
        const a4 = placeOf(picture, 1600, 1, 0x45);
        await page.mouse.move(a4.x, a4.y);
        await tipIs(`A 4  ch=1  velocity 70  at ${columnsOf(file, 'ch=1 nt_on k=x45')}  length 480 ticks (1.000 s)`);
        // A click on it selects its line: the rulers, the tempo and the
        // signatures become track 1's (3/4 bars of 1,440 ticks, B minor).
        await page.mouse.click(a4.x, a4.y);
        await page.waitForFunction(() => document.getElementById('picture-box').dataset.ruler === '1' && document.getElementById('picture-box').dataset.drawnView === document.getElementById('picture-box').dataset.view);
        data = await pictureData();
        assert.equal(data.bars, '0,1440,2880');
        await page.mouse.move(tickX(0) + 1, laneY('keys'));
        await tipIs('B minor');
        await page.mouse.move(tickX(2880) + 1, laneY('keys'));
        await tipIs('Eb major');
        // Track 0's note: its time line again.
        const c4 = placeOf(picture, 200, 0, 0x3c);
        await page.mouse.click(c4.x, c4.y);
        await page.waitForFunction(() => document.getElementById('picture-box').dataset.ruler === '0');
        await tipIs(`C 4  ch=0  velocity 100  at ${columnsOf(file, 'ch=0 nt_on k=x3c')}  length 480 ticks (0.500 s)`);
      });

      test('a line put in and one taken out through the page’s controls, and both undone: the picture and the summary follow', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        assert.equal((await drawnPicture()).notes, '0,5');
        const notesNow = async (expected) => {
          await page.waitForFunction(
            (expected) => {
              const d = document.getElementById('picture-box').dataset;
              return d.notes === expected && d.state === 'drawn';
            },
            { timeout: 20_000 },
            expected,
          );
        };
        const summaryNotesShown = async () => {
          await page.waitForFunction(() => {
            const body = document.getElementById('summary-body');
            return body.dataset.run === document.getElementById('status').dataset.run && body.querySelector('table[data-table="tracks"]');
          });
          return page.$$eval('#summary-body table[data-table="tracks"] td[data-field="notes"]', (tds) => tds.map((td) => td.textContent).join(','));
        };
        await page.click('#summary-box summary');
        assert.equal(await summaryNotesShown(), '0,5');

        // A note put in after the drum's note-on: typed into the editor that "Insert line" opens.
        await filter('k=x2a v=x50');
        await page.click('#insert-line');
        await page.waitForFunction(() => !document.getElementById('editor').hidden && !document.getElementById('edit-text').disabled);
        await page.$eval('#edit-text', (e) => {
          e.value = '        0 ch=0 nt_on k=x48 v=x64';
        });
        await page.focus('#edit-text');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('edit-status').dataset.edited === 'true');
        await notesNow('0,6');
        await page.waitForFunction(
          () => [...document.querySelectorAll('#summary-body table[data-table="tracks"] td[data-field="notes"]')].map((td) => td.textContent).join(',') === '0,6',
        );

        // The line put in, taken out again with "Delete line".
        await filter('k=x48');
        await clickWhenEnabled('#delete-line');
        await notesNow('0,5');
        await page.click('#undo');
        await notesNow('0,6');
        await page.click('#undo');
        await notesNow('0,5');
        await page.waitForFunction(() => document.getElementById('edit-status').dataset.edited === 'false');
        assert.equal(await summaryNotesShown(), '0,5');
        await page.click('#summary-box summary');
        await clearFilter();
      });

      test('edits not saved are dropped only when the user says so: another file, or another choice', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        // An edit: a line put in before the first (no line is selected).
        await page.click('#insert-line');
        await page.waitForFunction(() => !document.getElementById('editor').hidden && !document.getElementById('edit-text').disabled);
        await page.$eval('#edit-text', (e) => {
          e.value = '# a comment';
        });
        await page.focus('#edit-text');
        await page.keyboard.press('Enter');
        await page.waitForFunction(() => document.getElementById('edit-status').dataset.edited === 'true');
        const run = (await statusOf()).run;
        const asked = () => page.waitForFunction(() => document.getElementById('ask').open);
        const answer = async (button) => {
          await page.click(button);
          await page.waitForFunction(() => !document.getElementById('ask').open);
        };
        const still = async (what) => {
          assert.equal((await statusOf()).run, run, `${what}: not listed again`);
          assert.equal(await page.$eval('#edit-status', (e) => e.dataset.edited), 'true', `${what}: the edits kept`);
        };

        await page.click('input[name="time"][value="total"]');
        await asked();
        assert.match(await page.$eval('#ask-text', (e) => e.textContent), /The edits are not saved/);
        await answer('#ask-keep');
        assert.equal(await page.$eval('input[name="time"][value="delta"]', (e) => e.checked), true, 'the choice back as it was');
        await still('the time mode');
        await page.select('#texts', '2');
        await asked();
        await answer('#ask-keep');
        assert.equal(await page.$eval('#texts', (e) => e.value), '0');
        await still('the texts');
        const input = await page.$('#file');
        await input.uploadFile(join(root, 'tests/fixtures/damage.mid'));
        await asked();
        assert.match(await page.$eval('#ask-text', (e) => e.textContent), /Open damage\.mid/);
        await answer('#ask-keep');
        await still('another file');
        assert.equal(await page.$eval('#rows .row .t', (e) => e.textContent), '# a comment', 'the line put in still shows');

        // Told to drop them: listed again, with no edit.
        const status = await listed(async () => {
          await page.click('input[name="program"][value="16"]');
          await asked();
          await answer('#ask-drop');
        });
        assert.notEqual(status.run, run);
        assert.equal(await page.$eval('#edit-status', (e) => e.dataset.edited), 'false');
        await choose('delta', 32);
      });

      test('the summary panel tells the figures of trovink-utf8 --summary=json', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        const r = spawnSync(utf8Program, ['--summary=json', basename(file)], { cwd: dirname(file) });
        assert.equal(r.status, 0, r.stderr.toString());
        const s = JSON.parse(r.stdout.toString('utf8'));
        await page.click('#summary-box summary');
        await page.waitForFunction(
          () => document.getElementById('summary-body').dataset.run === document.getElementById('status').dataset.run,
        );
        const panel = await page.evaluate(() => {
          const body = document.getElementById('summary-body');
          const cells = (name) =>
            [...body.querySelectorAll(`table[data-table="${name}"] tr`)]
              .slice(1)
              .map((tr) => Object.fromEntries([...tr.cells].map((td) => [td.dataset.field, td.textContent])));
          const field = (name) => body.querySelector(`span[data-field="${name}"]`)?.textContent;
          return { tracks: cells('tracks'), channels: cells('channels'), length: field('length'), tempos: field('tempos'), exclusive: field('exclusive') };
        });
        assert.deepEqual(
          panel.tracks,
          s.tracks.map((t) => ({ number: String(t.number), name: t.name, events: String(t.events), notes: String(t.notes), channels: t.channels.join(', ') })),
        );
        assert.deepEqual(
          panel.channels.map((c) => [c.channel, c.notes, c.range]),
          s.channels.map((c) => [String(c.channel), String(c.notes), c.lowest ? `${c.lowest.name} – ${c.highest.name}` : '']),
        );
        for (const [c, n] of s.channels.map((c, i) => [c, panel.channels[i]]))
          for (const p of c.programs) assert.ok(n.programs.includes(`${p.program} (${p.bank_msb}/${p.bank_lsb}) ${p.name}`), n.programs);
        assert.equal(panel.length, `${s.ticks} ticks, ${s.bars} bars, ${s.seconds} s`);
        assert.equal(panel.tempos, s.tempos.map((x) => `${x.bpm} BPM at tick ${x.tick}`).join(', '));
        assert.equal(panel.exclusive, s.exclusive.map((x) => (x.count > 1 ? `${x.name} (${x.count})` : x.name)).join(', '));
        await page.click('#summary-box summary');
      });

      test('a selection by kind and channel shows what trovink-utf8 --kind=note --channel=0 shows, with the filter too', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        const r = spawnSync(utf8Program, ['--kind=note', '--channel=0', basename(file)], { cwd: dirname(file) });
        assert.equal(r.status, 0, r.stderr.toString());
        const [head, ...expected] = linesOf(r.stdout);
        assert.equal(head, 'selection=--kind=note --channel=0');
        await page.click('#pick summary');
        const check = (group, value) => page.click(`#pick-${group} input[value="${value}"]`);
        const before = await page.$eval('#filter-status', (e) => e.dataset.gen);
        await check('kinds', 0); // notes
        await check('channels', 0);
        await page.waitForFunction(
          (before, n) => {
            const e = document.getElementById('filter-status');
            return e.dataset.state === 'done' && e.dataset.gen !== before && e.dataset.count === String(n);
          },
          { timeout: 20_000 },
          before,
          expected.length,
        );
        assert.match(await page.$eval('#filter-status', (e) => e.textContent), new RegExp(`^${expected.length} lines selected`));
        const rows = await rowsWhen((r) => r.length === Math.min(expected.length, r.length) && r[0].line === 1, 'the lines selected');
        assert.deepEqual(rows.map((r) => r.text), expected.slice(0, rows.length).map(pictured));
        // Saved: what trovink-utf8 prints, byte for byte.
        const selection = await save('#save-selection');
        assert.equal(selection.name, 'example.selection.utf8.txt');
        assert.ok(selection.bytes.equals(r.stdout), `the selection saved: ${selection.bytes}`);
        // With the filter's text: those of them that hold it.
        const holding = expected.filter((l) => l.includes('x3c'));
        const result = await filter('x3c');
        assert.equal(result.count, holding.length);
        assert.deepEqual((await rowsWhen((r) => r.length === holding.length, 'x3c among them')).map((r) => r.text), holding);
        await page.click('#pick-clear');
        assert.equal(await page.$$eval('#pick input:checked', (es) => es.length), 0, 'the selection cleared');
        await clearFilter();
        await page.click('#pick summary');
      });

      // --- the columns of bars and clock time ----------------------------------------

      // trovink-utf8 with these options on a file, run where it is.
      function utf8Of(file, options) {
        const r = spawnSync(utf8Program, [...options, basename(file)], { cwd: dirname(file), maxBuffer: 1 << 30 });
        assert.equal(r.status, 0, r.stderr.toString());
        return r.stdout;
      }

      // Sets the columns' boxes and waits for the rows drawn with them: the
      // first row's columns as wide as `width` (the blanks of the file's
      // first line).
      async function setColumns(bars, clock, width) {
        for (const [id, on] of [['bars', bars], ['clock', clock]])
          if ((await page.$eval(`#${id}`, (e) => e.checked)) !== on) await page.click(`#${id}`);
        await page.waitForFunction(
          (width) => {
            const c = document.querySelector('#rows .row .c');
            return c && c.textContent.length === width && (width === 0) === c.hidden;
          },
          { timeout: 20_000 },
          width,
        );
      }

      // Every line shown, its columns before it, a page at a time (scrolled
      // in the page: one call for them all).
      const everyLineWithColumns = (count) =>
        page.evaluate(async (count) => {
          const viewport = document.getElementById('viewport');
          const height = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 20;
          const seen = [];
          for (let line = 1, end = Date.now() + 20_000; line <= count; ) {
            viewport.scrollTop = (line - 1) * height;
            await new Promise((ok) => setTimeout(ok, 15));
            const rows = [...document.querySelectorAll('#rows .row')].map((r) => [Number(r.firstChild.textContent), r.children[1].textContent + r.lastChild.textContent]);
            if (rows.length && rows[0][0] <= line && rows.at(-1)[0] >= line) {
              for (const [n, text] of rows) seen[n - 1] = text;
              line = rows.at(-1)[0] + 1;
              end = Date.now() + 20_000;
            } else if (Date.now() > end) throw new Error(`no rows at line ${line}`);
          }
          return seen;
        }, count);

      const blanks = (text) => text.toString('utf8').search(/\S/);

      // The selection's panel opened or closed, and after it is closed no box checked.
      async function pickPanel(open) {
        await page.$eval('#pick', (e, open) => {
          e.open = open;
        }, open);
        if (!open) assert.equal(await page.$$eval('#pick input:checked', (es) => es.length), 0, 'the selection cleared');
      }

      test('the columns of bars and clock time are trovink-utf8 --bars and --clock, alone and both, in both time modes, selected and saved', async () => {
        for (const [file, selectIn] of [[join(root, 'examples/example.mid'), 'delta'], [join(root, 'tests/fixtures/tempo.mid'), 'total']]) {
          const what = relative(root, file);
          const stem = basename(file).replace(/\.mid$/, '');
          for (const mode of ['delta', 'total']) {
            await choose(mode, 32);
            await open(file);
            const time = mode === 'total' ? ['/t'] : [];
            for (const [bars, clock] of [[true, false], [false, true], [true, true]]) {
              const options = [...(bars ? ['--bars'] : []), ...(clock ? ['--clock'] : []), ...time];
              const run = `${what} ${options.join(' ')}`;
              const expected = utf8Of(file, options);
              await setColumns(bars, clock, blanks(expected));
              const lines = linesOf(expected);
              assert.deepEqual(await everyLineWithColumns(lines.length), lines.map(pictured), `${run}: the lines shown`);
              if (!(bars && clock)) continue;
              const shown = await save('#save-shown');
              assert.equal(shown.name, `${stem}${mode === 'total' ? '.t' : ''}.utf8.txt`, run);
              assert.ok(shown.bytes.equals(expected), `${run}: saved as shown`);
            }
            if (mode !== selectIn) {
              await setColumns(false, false, 0);
              continue;
            }
            // A selection with both columns: shown and saved as trovink-utf8 prints it.
            const picked = utf8Of(file, ['--bars', '--clock', ...time, '--kind=note,tempo', '--channel=0']);
            const [head, ...kept] = linesOf(picked);
            assert.equal(head, 'selection=--kind=note,tempo --channel=0');
            await pickPanel(true);
            for (const [group, value] of [['kinds', 0], ['kinds', 8], ['channels', 0]]) await page.click(`#pick-${group} input[value="${value}"]`);
            await page.waitForFunction(
              (n) => document.getElementById('filter-status').dataset.state === 'done' && document.getElementById('filter-status').dataset.count === String(n),
              { timeout: 20_000 },
              kept.length,
            );
            // (The rows of the whole listing show until those selected are in.)
            let texts = [];
            for (const end = Date.now() + 20_000; Date.now() < end; await sleep(20)) {
              texts = await page.$$eval('#rows .row', (rs) => rs.map((r) => r.children[1].textContent + r.lastChild.textContent));
              if (texts.length && texts[texts.length - 1] === pictured(kept[texts.length - 1])) break;
            }
            assert.deepEqual(texts, kept.slice(0, texts.length).map(pictured), `${what} ${mode}: the lines selected`);
            const selection = await save('#save-selection');
            assert.ok(selection.bytes.equals(picked), `${what} ${mode}: the selection saved: ${selection.bytes}`);
            await page.click('#pick-clear');
            await clearFilter();
            await pickPanel(false);
            await setColumns(false, false, 0);
          }
        }
        await choose('delta', 32);
      });

      test('a listing saved as shown opens as trovink-midi reads it: the same lines, its MIDI file and messages; a selection or columns are refused', async () => {
        const file = join(root, 'examples/example.mid');
        await open(file);
        const shown = await save('#save-shown');
        await setColumns(true, true, blanks(utf8Of(file, ['--bars', '--clock'])));
        const columns = await save('#save-shown');
        const notes = linesOf(utf8Of(file, ['--bars', '--clock', '--kind=note'])).length - 1;
        await pickPanel(true);
        await page.click('#pick-kinds input[value="0"]');
        await page.waitForFunction(
          (n) => document.getElementById('filter-status').dataset.state === 'done' && document.getElementById('filter-status').dataset.count === String(n),
          { timeout: 20_000 },
          notes,
        );
        const selection = await save('#save-selection');
        await page.click('#pick-clear');
        await clearFilter();
        await pickPanel(false);
        await setColumns(false, false, 0);
        for (const [name, bytes, refused] of [
          ['example.utf8.txt', shown.bytes, false],
          ['example.bars.utf8.txt', columns.bytes, true],
          ['example.selection.utf8.txt', selection.bytes, true],
        ]) {
          const listing = join(work, name);
          writeFileSync(listing, bytes);
          rmSync(join(work, 'out.mid'), { force: true });
          const native = spawnSync(midiProgram, [name, 'out.mid'], { cwd: work });
          assert.equal(native.status, refused ? 1 : 0, `${name}: ${native.stderr}`);
          const said = native.stderr.toString('utf8');
          const status = await open(listing);
          assert.equal(status.state, refused ? 'error' : 'ok', `${name}: ${status.text}`);
          assert.match(status.text, /read as trovink-midi reads it/);
          assert.equal(await page.$eval('#messages', (e) => (e.hidden ? '' : e.textContent)), said, `${name}: trovink-midi's messages as it opens`);
          const lines = linesOf(bytes);
          assert.match(status.text, new RegExp(` ${lines.length} lines`), `${name}: ${status.text}`);
          await drawnPicture(); // (its layout settled)
          if (!refused) assert.deepEqual(await everyShownLine(lines.length), lines.map(pictured), `${name}: its own lines`);
          if (refused) {
            browser.downloads.begin();
            await page.click('#save-midi');
            await page.waitForFunction(() => /nothing was saved/.test(document.getElementById('status').textContent));
            assert.equal(await browser.downloads.file(2000), null, `${name}: refused, saves nothing`);
          } else {
            const midi = await save('#save-midi');
            assert.equal(midi.name, 'example.mid');
            assert.ok(midi.bytes.equals(readFileSync(join(work, 'out.mid'))), `${name}: the MIDI file is not trovink-midi's`);
          }
          assert.equal(await page.$eval('#messages', (e) => (e.hidden ? '' : e.textContent)), said, `${name}: trovink-midi's messages as it saves`);
        }
      });

      test('the columns in the layouts of a phone (390 x 844) and a desktop (1280 x 800)', async () => {
        const file = join(root, 'tests/fixtures/tempo.mid');
        await open(file);
        await setColumns(true, true, blanks(utf8Of(file, ['--bars', '--clock'])));
        for (const [width, height] of [[390, 844], [1280, 800]]) {
          await page.setViewport({ width, height });
          await sleep(300);
          await page.$eval('#viewport', (v) => {
            v.scrollTop = 200;
          });
          await sleep(100);
          const wide = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
          assert.ok(wide <= 0, `${width} x ${height}: the page is ${wide} px wider than the window`);
          if (how === 'file') {
            mkdirSync(out, { recursive: true });
            await page.screenshot({ path: join(out, `web-${browserName}-${width}x${height}-columns.png`) });
          }
        }
        await setColumns(false, false, 0);
      });

      test('the filter: case folded or exact, its count, Enter and Shift+Enter, a match in context', async () => {
        const file = join(work, 'texts.mid');
        writeFileSync(file, textsFixture());
        await open(file);
        const lines = linesOf(shownText(nativeListing(file).bytes));
        const holding = (needle, exact) =>
          lines.flatMap((l, i) => ((exact ? l : l.toLowerCase()).includes(exact ? needle : needle.toLowerCase()) ? [i + 1] : []));
        for (const [needle, exact, some] of [
          ['meta', false, true],
          ['META', false, true],
          ['META', true, false],
          ['ｒｏｌａｎｄ', false, true],
          ['ＲＯＬＡＮＤ', true, false],
          ['étude', false, false],
          ['さくら', false, true],
          ['no such text', false, false],
        ]) {
          const expected = holding(needle, exact);
          if (some) assert.ok(expected.length > 0, needle);
          const result = await filter(needle, exact);
          assert.equal(result.count, expected.length, `${needle}${exact ? ' (exact)' : ''}: ${result.text}`);
          assert.match(result.text, expected.length ? new RegExp(`^${expected.length} matching line`) : /^no line/);
          const rows = expected.length ? await rowsWhen((r) => r[0].line === expected[0], needle) : await shownRows();
          assert.deepEqual(
            rows.map((r) => r.line),
            expected.slice(0, rows.length),
            needle,
          );
          for (const r of rows) {
            assert.equal(r.text, pictured(lines[r.line - 1]));
            assert.ok(r.marks.length > 0 && r.marks.every((m) => (exact ? m === needle : m.toLowerCase() === needle.toLowerCase())), `${needle}: ${r.marks}`);
          }
        }

        // Enter selects the first match and the next, Shift+Enter the one before.
        await filter('meta');
        const expected = holding('meta', false);
        const selectedLine = async () => (await rowsWhen((r) => r.some((x) => x.selected), 'a selected row')).find((x) => x.selected).line;
        assert.equal(await selectedLine(), expected[0]);
        await page.keyboard.press('Enter');
        assert.equal(await selectedLine(), expected[1]);
        await page.keyboard.down('Shift');
        await page.keyboard.press('Enter');
        await page.keyboard.up('Shift');
        await page.keyboard.down('Shift');
        await page.keyboard.press('Enter');
        await page.keyboard.up('Shift');
        assert.equal(await selectedLine(), expected.at(-1), 'Shift+Enter goes round to the last match');
        await page.keyboard.press('Enter');
        await page.keyboard.press('Enter');
        assert.equal(await selectedLine(), expected[1]);

        // Enter in the listing shows the selected match in the whole listing.
        await page.focus('#viewport');
        await page.keyboard.press('Enter');
        const around = await rowsWhen((r) => r.some((x) => x.hit), 'the match in context');
        assert.deepEqual(around.find((x) => x.hit).line, expected[1]);
        assert.ok(around.length > 3);
        around.forEach((r, i) => assert.equal(r.line, around[0].line + i, 'the whole listing, line by line'));
        assert.ok(around[0].line < expected[1] || expected[1] === 1);
        assert.ok(await page.$eval('#back', (b) => !b.hidden));
        await page.click('#back');
        await rowsWhen((r) => r.some((x) => x.selected && x.line === expected[1]), 'back among the matches');

        // A click on a match shows it in context too.
        await page.click('#rows .row:nth-child(3)');
        const clicked = await rowsWhen((r) => r.some((x) => x.hit), 'the clicked match in context');
        assert.equal(clicked.find((x) => x.hit).line, expected[2]);
        await clearFilter();
        await rowsWhen((r) => r.every((x) => !x.hit) || r.length > 0, 'the whole listing');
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
        assert.equal((await rowsWhen((r) => r[0].line === 1, 'the top'))[0].text, 'filename=song');
        assert.equal(await page.$eval('#drop', (e) => e.hidden), true);
        assert.equal((await save()).name, 'song.txt');
      });

      test('the layouts of a phone (390 x 844) and a desktop (1280 x 800), in English and Japanese, with the picture', async () => {
        // A song of 16 tracks, for a picture of some notes.
        const song = join(work, 'layout.mid');
        execFileSync(genmidi, ['30000', song]);
        await open(song);
        for (const [width, height, lang] of [
          [390, 844, 'en'],
          [1280, 800, 'en'],
          [390, 844, 'ja'],
          [1280, 800, 'ja'],
        ]) {
          if ((await page.$eval('html', (e) => e.lang)) !== lang) await page.click('#lang');
          await page.setViewport({ width, height });
          await sleep(300);
          // Long lines in view.
          await page.$eval('#viewport', (v) => {
            v.scrollTop = 240;
          });
          await sleep(100);
          const picture = await drawnPicture();
          const layout = await page.evaluate(() => {
            const w = window.innerWidth;
            const h = window.innerHeight;
            const out = [];
            for (const e of document.querySelectorAll('button, input, select, label.button, summary')) {
              if (e.classList.contains('visually-hidden') || e.closest('[hidden]') || !e.getClientRects().length) continue;
              const r = e.getBoundingClientRect();
              // The track list scrolls: its buttons need only fit across.
              const inList = e.closest('#tracks');
              if (r.left < 0 || r.right > w + 0.5 || (!inList && (r.top < 0 || r.bottom > h + 0.5)))
                out.push(`${e.id || e.textContent.trim() || e.tagName} at ${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)}`);
            }
            const v = document.getElementById('viewport');
            return {
              wide: document.documentElement.scrollWidth,
              tall: document.documentElement.scrollHeight,
              width: w,
              height: h,
              outside: out,
              paneScrolls: v.scrollWidth > v.clientWidth,
              paneHeight: v.clientHeight,
            };
          });
          const at = `${width} x ${height}, ${lang}`;
          assert.ok(layout.wide <= layout.width, `${at}: the page is ${layout.wide} px wide`);
          assert.ok(layout.tall <= layout.height, `${at}: the page is ${layout.tall} px tall`);
          assert.deepEqual(layout.outside, [], `${at}: controls outside the window`);
          assert.ok(layout.paneHeight >= 150, `${at}: the listing pane is ${layout.paneHeight} px tall`);
          if (width < 500) assert.ok(layout.paneScrolls, 'the listing scrolls sideways inside its pane');
          assert.ok(picture.height >= 100 && picture.width >= Math.min(width - 40, 600), `${at}: the picture is ${picture.width} x ${picture.height} px`);
          assert.equal(picture.lanes.filter((l) => l.kind === 'track').length, 16, `${at}: a lane for each track`);
          assert.ok(picture.lanes.every((l) => l.y + l.h <= picture.height + 0.5), `${at}: every lane in the picture`);
          if (how === 'file') {
            mkdirSync(out, { recursive: true });
            await page.screenshot({ path: join(out, `web-${browserName}-${width}x${height}${lang === 'en' ? '' : `-${lang}`}.png`) });
          }
        }
        // Back to English, the language the other tests read, and no choice kept.
        await page.click('#lang');
        await page.evaluate(() => localStorage.removeItem('trovink-language'));
        // The system's dark and high-contrast schemes (Chromium emulates them).
        if (browserName === 'chromium') {
          const cdp = await page.createCDPSession();
          for (const [name, value, scheme] of [
            ['prefers-color-scheme', 'dark', 'dark'],
            ['forced-colors', 'active', 'forced'],
          ]) {
            await cdp.send('Emulation.setEmulatedMedia', { features: [{ name, value }] });
            await page.waitForFunction((scheme) => document.getElementById('picture-box').dataset.scheme === scheme, {}, scheme);
            if (how === 'file') await page.screenshot({ path: join(out, `web-${browserName}-1280x800-${scheme}.png`) });
          }
          await cdp.send('Emulation.setEmulatedMedia', { features: [] });
          await cdp.detach();
        }
      });

      test('says in words why it cannot run: no WebAssembly, a worker refused, scripts off', async () => {
        for (const [what, preload, words] of [
          ['no WebAssembly', () => delete globalThis.WebAssembly, /cannot run WebAssembly/],
          [
            'a worker refused',
            () => {
              globalThis.Worker = function () {
                throw new DOMException('refused here', 'SecurityError');
              };
            },
            /refused to start the page’s worker, which runs the listing \(refused here\)/,
          ],
        ]) {
          const p = await browser.browser.newPage();
          try {
            await p.evaluateOnNewDocument(preload);
            await p.goto(url);
            await p.waitForFunction(() => !document.getElementById('fatal').hidden, { timeout: 10_000 });
            assert.match(await p.$eval('#fatal', (e) => e.textContent), words, what);
            assert.equal(await p.$eval('#app', (e) => e.getClientRects().length), 0, `${what}: no controls`);
          } finally {
            await p.close();
          }
        }
        // Scripts off: the words of the noscript element, in both languages, and no controls.
        let p;
        let other = null;
        if (browserName === 'chromium') {
          p = await browser.browser.newPage();
          await p.setJavaScriptEnabled(false);
        } else {
          other = await launch(browserName, { 'javascript.enabled': false });
          p = await other.browser.newPage();
        }
        try {
          await p.goto(url);
          const seen = await p.evaluate(() => document.body.innerText);
          assert.match(seen, /This page needs JavaScript/);
          assert.match(seen, /JavaScript が必要です/);
          assert.doesNotMatch(seen, /Save listing|The page is starting/);
        } finally {
          await p.close();
          await other?.close();
        }
      });

      test('Japanese words from the browser’s language, and a switch that is remembered', async () => {
        const p = await browser.browser.newPage();
        try {
          await p.evaluateOnNewDocument(() => {
            Object.defineProperty(navigator, 'languages', { get: () => ['ja-JP', 'en'] });
          });
          await p.goto(url);
          await p.waitForFunction(() => document.getElementById('status').dataset.state === 'ready');
          assert.equal(await p.$eval('#save', (e) => e.textContent), '一覧を保存');
          assert.equal(await p.$eval('html', (e) => e.lang), 'ja');
          await p.click('#lang');
          assert.equal(await p.$eval('#save', (e) => e.textContent), 'Save listing');
          await p.reload();
          await p.waitForFunction(() => document.getElementById('status').dataset.state === 'ready');
          assert.equal(await p.$eval('#save', (e) => e.textContent), 'Save listing', 'the switch is remembered');
        } finally {
          await p.evaluate(() => localStorage.removeItem('trovink-language')).catch(() => {});
          await p.close();
        }
      });

      if (how === 'served')
        test('a listing of many blocks and lines: saved, scrolled to its end, tracks and filter', async () => {
          // 2 MB of MIDI: a 23 MB listing, more lines than the page can scroll
          // one pixel a line; a window high enough for some rows under the
          // picture.
          await page.setViewport({ width: 1280, height: 1000 });
          const file = join(work, 'song.mid');
          execFileSync(genmidi, ['2000000', file]);
          const status = await open(file);
          assert.equal(status.exit, '0');
          const expected = nativeListing(file);
          assert.ok((await save()).bytes.equals(expected.bytes));
          const lines = linesOf(shownText(expected.bytes));
          const sameAsNative = async (ok, what) => {
            const rows = await rowsWhen(ok, what);
            assert.ok(rows.length > 10);
            for (const r of rows) assert.equal(r.text, pictured(lines[r.line - 1]), `line ${r.line}`);
            return rows;
          };
          const tracks = expectedTracks(lines);
          assert.equal((await shownTracks()).length, tracks.length);
          await page.click(`#tracks li:nth-child(${tracks.length}) button`);
          await sameAsNative((r) => r[0].line === tracks.at(-1).line + 1 && r[0].hit, 'the last track');

          await page.keyboard.press('End');
          const end = await sameAsNative((r) => r.at(-1).line === lines.length, 'the end');
          await page.keyboard.press('PageUp');
          await sameAsNative((r) => r[0].line === end[0].line - (end.length - 1), 'a page up');
          await page.keyboard.press('Home');
          await sameAsNative((r) => r[0].line === 1, 'the top');

          const count = lines.filter((l) => l.toLowerCase().includes('roland')).length;
          assert.ok(count > 100);
          assert.ok((await filter('roland')).text.startsWith(`${count.toLocaleString('en')} matching lines`));
          await page.focus('#viewport');
          await page.keyboard.press('End');
          const last = lines.findLastIndex((l) => l.toLowerCase().includes('roland')) + 1;
          await sameAsNative((r) => r.at(-1).line === last, 'the last match');
          await clearFilter();
          await page.setViewport({ width: 1280, height: 800 });
        });

      test('asks nothing of any host, and reports no error', () => {
        assert.ok(requests.length > 0, 'the requests are seen');
        for (const u of requests) {
          const { protocol, host } = new URL(u);
          const ok = ['data:', 'blob:'].includes(protocol) || u === url || (how === 'file' && u === fileUrl(pagePath));
          assert.ok(ok, `request to ${u.slice(0, 100)} (${protocol}${host})`);
        }
        assert.deepEqual(problems, []);
      });
    });
  }
}
