// WebKit for the browser test: WebKitGTK's MiniBrowser driven by
// WebKitWebDriver over WebDriver classic (HTTP and JSON from node's fetch),
// under an X server of its own (Xvfb), behind a proxy that logs every
// request the browser makes and forwards only those to this machine.
//
// puppeteer drives Chromium and Firefox only; launchWebKit() gives what
// the test uses of puppeteer's Browser and Page, in the same shape, over
// WebDriver's commands.  Where WebDriver classic has no equivalent:
//  - evaluateOnNewDocument(fn): the page is loaded as a copy with fn's
//    script first in its head (before the Content-Security-Policy, which
//    applies only after it): a file beside the page, or served by the
//    proxy for a served page;
//  - 'pageerror' and 'console' (errors only): listeners that the adapter
//    installs once the page has loaded, read back with every command;
//  - 'request': the document each goto() or reload() loads, and every
//    request through the proxy;
//  - setViewport(): the window resized until the page's viewport has the
//    size, which MiniBrowser's toolbar keeps from being narrower than
//    about 450 px (the viewport is then as narrow as it can be);
//  - downloads: caught in the page, the name and bytes of the Blob that a
//    save's link holds (see HOOKS).
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createServer as createHttpServer, request as httpRequest } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { EventEmitter } from 'node:events';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

function findMiniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  for (const lib of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib', '/usr/libexec']) {
    if (!existsSync(lib)) continue;
    for (const dir of readdirSync(lib).filter((d) => /^webkit2?gtk-[46]\./.test(d)).sort().reverse()) {
      const path = join(lib, dir, 'MiniBrowser');
      if (existsSync(path)) return path;
    }
  }
  return null;
}

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) if (dir && existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// What running WebKit here lacks, in words (null when nothing).
export function webkitMissing() {
  const missing = [];
  if (!(process.env.WEBKIT_WEBDRIVER || onPath('WebKitWebDriver'))) missing.push('WebKitWebDriver (Debian: webkit2gtk-driver)');
  if (!findMiniBrowser()) missing.push('MiniBrowser (Debian: webkit2gtk-driver, under /usr/lib/*/webkit2gtk-4.*/)');
  if (!onPath('Xvfb') && !process.env.DISPLAY) missing.push('Xvfb or a display (Debian: xvfb)');
  return missing.length ? missing.join(', ') : null;
}

async function freePort() {
  const server = createServer();
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  await new Promise((ok) => server.close(ok));
  return port;
}

// An X server of its own: resolves to {display, close}.
function startXvfb() {
  if (!onPath('Xvfb')) return { display: process.env.DISPLAY, close: async () => {} };
  const x = started(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  let err = '';
  x.stderr.on('data', (d) => (err += d));
  return new Promise((ok, fail) => {
    let number = '';
    x.stdio[3].on('data', (d) => {
      number += d;
      if (number.includes('\n'))
        ok({
          display: `:${number.trim()}`,
          close: () => new Promise((done) => (x.exitCode !== null ? done() : (x.once('exit', done), x.kill()))),
        });
    });
    x.once('exit', (code) => fail(new Error(`Xvfb ended (${code}): ${err.slice(-500)}`)));
  });
}

// The proxy: every request logged (absolute URLs, and CONNECT's
// https://host:port/), those to 127.0.0.1 or localhost forwarded, all
// others answered 502.  `pages` maps a path of its own to a page it
// serves itself (the served copies with a script first).
async function startProxy(onRequest) {
  const pages = new Map();
  const server = createHttpServer((req, res) => {
    const url = req.url.startsWith('/') ? `http://${req.headers.host}${req.url}` : req.url;
    const u = new URL(url);
    const local = ['127.0.0.1', 'localhost'].includes(u.hostname);
    // Its own pages are the adapter's loads, told by the page that loads them.
    if (local && pages.has(u.pathname) && Number(u.port) === server.address().port) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end(pages.get(u.pathname));
      return;
    }
    onRequest(url);
    if (!local || u.protocol !== 'http:') {
      res.writeHead(502).end();
      return;
    }
    const upstream = httpRequest(
      { host: u.hostname, port: u.port || 80, path: u.pathname + u.search, method: req.method, headers: req.headers },
      (r) => {
        res.writeHead(r.statusCode, r.headers);
        r.pipe(res);
      },
    );
    upstream.on('error', () => res.writeHead(502).end());
    req.pipe(upstream);
  });
  server.on('connect', (req, socket) => {
    onRequest(`https://${req.url}/`);
    socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { port: server.address().port, pages, close: () => new Promise((done) => server.close(done)) };
}

const KEYS = {
  Enter: '\uE007',
  Shift: '\uE008',
  Escape: '\uE00C',
  PageUp: '\uE00E',
  PageDown: '\uE00F',
  End: '\uE010',
  Home: '\uE011',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  Tab: '\uE004',
};

// The errors a page reports, kept where every command reads them back; and
// the files it saves: MiniBrowser adds each download to a bar below the
// page, which grows until no row of the listing shows, so a click on a
// link that downloads a Blob keeps the file's name and bytes here instead.
const HOOKS = `
if (!window.__trovinkProblems) {
  const problems = (window.__trovinkProblems = []);
  addEventListener('error', (e) => problems.push(['pageerror', String(e.message)]));
  addEventListener('unhandledrejection', (e) => problems.push(['pageerror', String(e.reason && e.reason.message || e.reason)]));
  const error = console.error.bind(console);
  console.error = (...args) => { problems.push(['console', args.map(String).join(' ')]); error(...args); };
  const blobs = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => { const url = createObjectURL.call(URL, blob); blobs.set(url, blob); return url; };
  const saved = (window.__trovinkSaved = []);
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    const blob = this.download && blobs.get(this.href);
    if (!blob) return click.call(this);
    const entry = { name: this.download, data: null };
    saved.push(entry);
    const reader = new FileReader();
    reader.onload = () => { entry.data = reader.result; };
    reader.readAsDataURL(blob);
  };
}`;

class WebDriverError extends Error {}

// The X servers and drivers started, ended with this process however it ends.
const children = new Set();
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null) c.kill();
});
function started(child) {
  children.add(child);
  child.once('exit', () => children.delete(child));
  return child;
}

// launchWebKit(prefs): prefs['javascript.enabled'] false starts MiniBrowser
// with JavaScript off.  Resolves to {name, browser, downloads, close} as
// harness.mjs's launch() does.
export async function launchWebKit(prefs = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'trovink-webkit-'));
  const downloadDir = join(dir, 'downloads');
  mkdirSync(downloadDir);
  // Downloads that are not caught (see HOOKS) go to the user's download folder, named here.
  mkdirSync(join(dir, '.config'));
  writeFileSync(join(dir, '.config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloadDir}"\n`);

  const requests = new EventEmitter();
  const proxy = await startProxy((url) => requests.emit('request', url));
  const x = await startXvfb();
  const port = await freePort();
  const driverLog = [];
  const driver = started(
    spawn(process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, HOME: dir, XDG_CONFIG_HOME: join(dir, '.config'), DISPLAY: x.display, WAYLAND_DISPLAY: '' },
    }),
  );
  for (const s of [driver.stdout, driver.stderr]) s.on('data', (d) => driverLog.push(String(d)));
  const base = `http://127.0.0.1:${port}`;

  async function command(method, path, body) {
    const r = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await r.json();
    if (!r.ok) throw new WebDriverError(`WebDriver ${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  // The driver answers once it listens.
  for (let i = 0; ; i++) {
    try {
      await fetch(`${base}/status`);
      break;
    } catch (e) {
      if (i > 100 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driverLog.join('').slice(-1000)}`);
      await sleep(100);
    }
  }
  const args = ['--automation', `--proxy=http://127.0.0.1:${proxy.port}`, '--ignore-host='];
  if (prefs['javascript.enabled'] === false) args.push('--enable-javascript=false');
  // WebDriver's resource of a started browser, and the key of its id.
  const [kBrowsers, kIdKey] = ['/session', 'sessionId'];
  const opened = await command('POST', kBrowsers, {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: findMiniBrowser(), args } } },
  });
  const S = `${kBrowsers}/${opened[kIdKey]}`;
  await command('POST', `${S}/timeouts`, { script: 120_000, pageLoad: 60_000 });

  // The proxy sees what the browser asks of any host: a request that it
  // must see, from a blank page, before the test's own.
  const probe = `http://probe.invalid/${Date.now()}`;
  let probed = false;
  const onProbe = (u) => (probed ||= u === probe);
  requests.on('request', onProbe);
  await command('POST', `${S}/execute/async`, {
    script: `const done = arguments[arguments.length - 1]; fetch(${JSON.stringify(probe)}).then(() => done(), () => done());`,
    args: [],
  });
  requests.off('request', onProbe);
  if (!probed) throw new Error('WebKit: the logging proxy saw no request: requests to other hosts would not be caught');

  let current = await command('GET', `${S}/window`);
  let variantCount = 0;

  class Page extends EventEmitter {
    constructor(handle) {
      super();
      this.handle = handle;
      this.preload = null;
      this.keyboard = {
        mods: new Set(),
        press: async (key) => {
          await this.focusWindow();
          const k = KEYS[key] || key;
          const mods = [...this.keyboard.mods].map((m) => KEYS[m]);
          await command('POST', `${S}/actions`, {
            actions: [
              {
                type: 'key',
                id: 'keyboard',
                actions: [
                  ...mods.map((value) => ({ type: 'keyDown', value })),
                  { type: 'keyDown', value: k },
                  { type: 'keyUp', value: k },
                  ...mods.reverse().map((value) => ({ type: 'keyUp', value })),
                ],
              },
            ],
          });
        },
        down: async (key) => this.keyboard.mods.add(key),
        up: async (key) => this.keyboard.mods.delete(key),
      };
      // A click of the mouse at a place in the page's viewport, and a move
      // of it there.
      this.mouse = {
        move: async (x, y) => {
          await this.focusWindow();
          await command('POST', `${S}/actions`, {
            actions: [
              {
                type: 'pointer',
                id: 'mouse',
                parameters: { pointerType: 'mouse' },
                actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) }],
              },
            ],
          });
        },
        click: async (x, y) => {
          await this.focusWindow();
          await command('POST', `${S}/actions`, {
            actions: [
              {
                type: 'pointer',
                id: 'mouse',
                parameters: { pointerType: 'mouse' },
                actions: [
                  { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
                  { type: 'pointerDown', button: 0 },
                  { type: 'pointerUp', button: 0 },
                ],
              },
            ],
          });
        },
      };
      // Fingers on the screen, together: each path's first place down, then
      // its places in turn, then up (WebDriver's pointer actions of
      // pointerType "touch", where the driver has them: else it throws).
      this.touch = async (paths) => {
        await this.focusWindow();
        const actions = paths.map((path, i) => ({
          type: 'pointer',
          id: `finger${i}`,
          parameters: { pointerType: 'touch' },
          actions: [
            { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(path[0].x), y: Math.round(path[0].y) },
            { type: 'pointerDown', button: 0 },
            ...path.slice(1).map((p) => ({ type: 'pointerMove', duration: 16, origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) })),
            { type: 'pointerUp', button: 0 },
          ],
        }));
        await command('POST', `${S}/actions`, { actions });
      };
      this.onRequest = (url) => this.emit('request', { url: () => url });
      requests.on('request', this.onRequest);
    }

    async focusWindow() {
      if (current !== this.handle) {
        await command('POST', `${S}/window`, { handle: this.handle });
        current = this.handle;
      }
    }

    // Runs fn(...args) in the page (a function or its text), awaited there.
    async run(fn, args = []) {
      await this.focusWindow();
      lastPage = this;
      const script = `const done = arguments[arguments.length - 1];
const problems = () => (window.__trovinkProblems || []).splice(0);
Promise.resolve().then(() => (${fn}).apply(null, arguments[0])).then(
  (value) => done({ value: value === undefined ? null : value, problems: problems() }),
  (e) => done({ error: String(e && e.stack || e), problems: problems() }));`;
      const r = await command('POST', `${S}/execute/async`, { script, args: [args] });
      for (const [kind, text] of r.problems || []) {
        if (kind === 'pageerror') this.emit('pageerror', new Error(text));
        else this.emit('console', { type: () => 'error', text: () => text });
      }
      if (r.error !== undefined) throw new Error(`in the page: ${r.error}`);
      return r.value;
    }

    async evaluate(fn, ...args) {
      return this.run(fn, args);
    }

    // The function's text goes into the script (the page's policy allows no eval).
    async $eval(selector, fn, ...args) {
      return this.run(
        `(selector, args) => {
          const e = document.querySelector(selector);
          if (!e) throw new Error('no element ' + selector);
          return (${fn})(e, ...args);
        }`,
        [selector, args],
      );
    }

    async $$eval(selector, fn, ...args) {
      return this.run(`(selector, args) => (${fn})([...document.querySelectorAll(selector)], ...args)`, [selector, args]);
    }

    async waitForFunction(fn, options = {}, ...args) {
      const end = Date.now() + (options.timeout ?? 30_000);
      for (;;) {
        const value = await this.run(fn, args);
        if (value) return value;
        if (Date.now() > end) throw new Error(`waitForFunction timed out: ${String(fn).slice(0, 200)}`);
        await sleep(25);
      }
    }

    async element(selector) {
      await this.focusWindow();
      const found = await command('POST', `${S}/element`, { using: 'css selector', value: selector });
      return Object.values(found)[0];
    }

    async $(selector) {
      const id = await this.element(selector);
      return {
        uploadFile: async (path) => {
          await this.focusWindow();
          await command('POST', `${S}/element/${id}/value`, { text: path });
        },
      };
    }

    async click(selector) {
      const id = await this.element(selector);
      await command('POST', `${S}/element/${id}/click`, {});
    }

    async focus(selector) {
      await this.$eval(selector, (e) => e.focus());
    }

    // As puppeteer's select(): the value set, and input and change sent.
    async select(selector, value) {
      await this.$eval(
        selector,
        (e, value) => {
          e.value = value;
          e.dispatchEvent(new Event('input', { bubbles: true }));
          e.dispatchEvent(new Event('change', { bubbles: true }));
        },
        value,
      );
    }

    async evaluateOnNewDocument(fn) {
      this.preload = `(${fn})();`;
    }

    // The page at `url`, or its copy with the preload's script first.
    async load(url) {
      let target = url;
      if (this.preload) {
        const script = `<script>${this.preload}</script>`;
        if (url.startsWith('file:')) {
          const original = fileURLToPath(url);
          const html = readFileSync(original, 'utf8').replace('<meta charset="utf-8">', (m) => `${m}\n${script}`);
          const copy = join(dir, `preload-${++variantCount}-${basename(original)}`);
          writeFileSync(copy, html);
          target = pathToFileURL(copy).href;
        } else {
          const html = (await (await fetch(url)).text()).replace('<meta charset="utf-8">', (m) => `${m}\n${script}`);
          const path = `/preload-${++variantCount}/`;
          proxy.pages.set(path, html);
          target = `http://127.0.0.1:${proxy.port}${path}`;
        }
      }
      if (target !== url || target.startsWith('file:')) this.emit('request', { url: () => target });
      await this.focusWindow();
      await command('POST', `${S}/url`, { url: target });
      this.loaded = target;
      if (prefs['javascript.enabled'] !== false) await this.run(`() => { ${HOOKS} }`);
    }

    async goto(url) {
      await this.load(url);
    }

    async reload() {
      if (this.loaded.startsWith('file:') || this.preload) this.emit('request', { url: () => this.loaded });
      await this.focusWindow();
      await command('POST', `${S}/refresh`, {});
      if (prefs['javascript.enabled'] !== false) await this.run(`() => { ${HOOKS} }`);
    }

    async setViewport({ width, height }) {
      await this.focusWindow();
      let rect = { width, height };
      for (let i = 0; i < 4; i++) {
        const set = await command('POST', `${S}/window/rect`, rect);
        const inner = await this.run(() => [innerWidth, innerHeight]);
        if (inner[0] === width && inner[1] === height) return;
        // Outer minus inner: the window's frame and toolbar.
        rect = { width: width + set.width - inner[0], height: height + set.height - inner[1] };
        if (i > 0 && inner[0] > width && set.width > rect.width) rect.width = set.width; // as narrow as it goes
      }
    }

    async screenshot({ path }) {
      await this.focusWindow();
      writeFileSync(path, Buffer.from(await command('GET', `${S}/screenshot`), 'base64'));
    }

    async close() {
      requests.off('request', this.onRequest);
      await this.focusWindow();
      const left = await command('DELETE', `${S}/window`);
      current = null;
      if (left.length) {
        await command('POST', `${S}/window`, { handle: left[0] });
        current = left[0];
      }
    }
  }

  let lastPage = null;
  const first = new Page(current);
  let firstTaken = false;
  const browser = {
    // The window that the browser opened first, then new ones.
    async newPage() {
      if (!firstTaken) {
        firstTaken = true;
        return first;
      }
      const { handle } = await command('POST', `${S}/window/new`, { type: 'tab' });
      return new Page(handle);
    },
  };

  // The files saved (see HOOKS), in the page that ran the last command.
  const downloads = {
    begin() {},
    async file(ms = 30_000) {
      const taken = [];
      for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
        const [done, pending] = await lastPage.run(() => {
          const saved = window.__trovinkSaved;
          const n = saved.findIndex((e) => !e.data);
          return [saved.splice(0, n < 0 ? saved.length : n), saved.length];
        });
        taken.push(...done);
        if (pending || !taken.length) continue;
        if (taken.length > 1) throw new Error(`${taken.length} files saved: ${taken.map((t) => t.name)}`);
        const { name, data } = taken[0];
        return { name, bytes: Buffer.from(data.slice(data.indexOf(',') + 1), 'base64') };
      }
      return null;
    },
  };

  return {
    name: 'webkit',
    browser,
    downloads,
    async close() {
      await command('DELETE', S).catch(() => {});
      await new Promise((done) => (driver.exitCode !== null ? done() : (driver.once('exit', done), driver.kill())));
      await x.close();
      await proxy.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
