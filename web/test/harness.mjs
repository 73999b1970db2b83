// What the browser test and the benchmark share: the built site served on
// 127.0.0.1, and headless Chromium driven by puppeteer-core.
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';

export const root = resolve(new URL('../..', import.meta.url).pathname);

// puppeteer-core from the npm packages that configuring the page installed
// (TROVINK_NODE_MODULES, else those of build-web), or from a node_modules
// beside the test.
const modules = process.env.TROVINK_NODE_MODULES || join(root, 'build-web/web/npm/node_modules');
const require = createRequire(existsSync(modules) ? join(modules, 'noop.js') : import.meta.url);
const puppeteer = require('puppeteer-core');

export function env(name, fallback) {
  const value = process.env[name] || fallback;
  if (!value) throw new Error(`set ${name}`);
  return value;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.mid': 'audio/midi',
};

// Serves `dir` (and `extra` under /extra/) on 127.0.0.1; resolves to
// {url, close}.
export function serve(dir, extra) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let base = dir;
    let rel = path;
    if (extra && path.startsWith('/extra/')) {
      base = extra;
      rel = path.slice('/extra'.length);
    }
    let file = normalize(join(base, rel));
    if (file !== base && !file.startsWith(base + sep)) {
      res.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    res.end(readFileSync(file));
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () =>
      ok({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done)) }),
    ),
  );
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no Chromium found: install it (Debian: apt-get install chromium) or set CHROMIUM');
}

// Headless Chromium with a profile of its own, removed on close.
export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'trovink-chromium-'));
  // Downloads one after the other from the page are allowed: Chromium would
  // otherwise ask, after the first, whether the site may download several
  // files, and headless nobody answers.
  mkdirSync(join(profile, 'Default'));
  writeFileSync(
    join(profile, 'Default', 'Preferences'),
    JSON.stringify({ profile: { default_content_setting_values: { automatic_downloads: 1 } } }),
  );
  const args = [
    '--disable-gpu',
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-extensions',
    '--disable-default-apps',
    '--metrics-recording-only',
    '--password-store=basic',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox will not start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    defaultViewport: { width: 1280, height: 800 },
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
