// What the browser test and the benchmark share: trovink.html served on
// 127.0.0.1 or opened from disk, and headless Chromium or Firefox driven by
// puppeteer-core (Chromium over CDP, Firefox over WebDriver BiDi), with the
// browser's downloads caught in a folder.
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchWebKit } from './webkit.mjs';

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

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.mid': 'audio/midi',
};

// Serves the page at / (and `extra`'s files under /extra/) on 127.0.0.1;
// resolves to {url, close}.
export function serve(pagePath, extra) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let file = null;
    if (path === '/' || path === '/trovink.html') file = pagePath;
    else if (extra && path.startsWith('/extra/')) {
      file = normalize(join(extra, path.slice('/extra'.length)));
      if (!file.startsWith(extra + sep)) file = null;
    }
    if (!file || !existsSync(file) || statSync(file).isDirectory()) {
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

export const fileUrl = (path) => pathToFileURL(path).href;

function findProgram(variable, names, what) {
  if (process.env[variable]) return process.env[variable];
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of names) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error(`no ${what} found: install it (Debian: apt-get install ${names[0]}) or set ${variable}`);
}

// Headless Chromium or Firefox ESR with a profile of its own, removed on
// close (`prefs`: more of Firefox's preferences).  `downloads.begin()` empties the downloads folder before a click
// that saves; `downloads.file()` awaits the one file the click saved.
export async function launch(name = 'chromium', prefs = {}) {
  if (name === 'webkit') return launchWebKit(prefs);
  const dir = mkdtempSync(join(tmpdir(), `trovink-${name}-`));
  const downloadDir = join(dir, 'downloads');
  mkdirSync(downloadDir);
  let browser;
  let cdp = null;
  if (name === 'chromium') {
    const profile = join(dir, 'profile');
    // Downloads one after the other from the page are allowed: Chromium would
    // otherwise ask, after the first, whether the site may download several
    // files, and headless nobody answers.
    mkdirSync(join(profile, 'Default'), { recursive: true });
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
    browser = await puppeteer.launch({
      executablePath: findProgram('CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome'], 'Chromium'),
      headless: true,
      args,
      defaultViewport: { width: 1280, height: 800 },
    });
    cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloadDir });
  } else {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: findProgram('FIREFOX', ['firefox-esr', 'firefox'], 'Firefox'),
      headless: true,
      defaultViewport: { width: 1280, height: 800 },
      extraPrefsFirefox: {
        'browser.download.dir': downloadDir,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.manager.showWhenStarting': false,
        'browser.download.alwaysOpenPanel': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        'browser.helperApps.neverAsk.saveToDisk': 'text/plain,application/octet-stream',
        // No request of the browser's own to any host.
        'network.connectivity-service.enabled': false,
        'network.captive-portal-service.enabled': false,
        'browser.safebrowsing.malware.enabled': false,
        'browser.safebrowsing.phishing.enabled': false,
        'app.update.enabled': false,
        ...prefs,
      },
    });
  }
  const downloads = {
    begin() {
      for (const f of readdirSync(downloadDir)) rmSync(join(downloadDir, f), { force: true, recursive: true });
    },
    // The one file saved since begin(), once its size stays put and no
    // partial file is left; null when none came within `ms`.
    async file(ms = 30_000) {
      let last = -1;
      for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
        const names = readdirSync(downloadDir);
        const partial = names.some((n) => /\.(part|crdownload)$/.test(n));
        const done = names.filter((n) => !/\.(part|crdownload)$/.test(n));
        if (partial || done.length !== 1) continue;
        const bytes = readFileSync(join(downloadDir, done[0]));
        if (bytes.length === last) return { name: done[0], bytes };
        last = bytes.length;
      }
      return null;
    },
  };
  return {
    name,
    browser,
    downloads,
    async close() {
      await browser.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
