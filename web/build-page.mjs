// Writes trovink.html: the page's HTML with its style, its scripts and the
// worker (Emscripten's loader with the WebAssembly inside it, then the
// worker's own script) inline, so that the one file works opened from disk.
// The Content-Security-Policy names the inline style and script by their
// hashes; the worker's text is a script the page never runs itself.
//
//   node build-page.mjs PAGE_DIR WORKER_MODULE_JS OUT_HTML
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir, module, out] = process.argv.slice(2);
const read = (name) => readFileSync(join(dir, name), 'utf8');

const style = read('style.css');
const app = `'use strict';\n${read('strings.js')}\n${read('app.js')}`;
const worker = `${readFileSync(module, 'utf8')}\n${read('worker.js')}`;

// Inline text ends at the first "</script" (or "</style") whatever the
// script around it: none may hold one.
for (const [name, text, end] of [
  ['style.css', style, '</style'],
  ['the page script', app, '</script'],
  ['the worker', worker, '</script'],
]) {
  if (text.toLowerCase().includes(end)) throw new Error(`${name} holds "${end}": it cannot be inlined`);
  // "<!--" in a script's text changes where the HTML parser ends it.
  if (text.includes('<!--')) throw new Error(`${name} holds "<!--": it cannot be inlined`);
}

let html = read('index.html');
// Every style element the HTML holds, the page's own included.
const styles = [style, ...[...html.matchAll(/<style>([^<]*)<\/style>/g)].map((m) => m[1])];

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = [
  "default-src 'none'",
  `script-src ${hash(app)} 'wasm-unsafe-eval'`,
  `style-src ${styles.map(hash).join(' ')}`,
  'img-src data:',
  'worker-src blob:',
  'connect-src data:',
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const put = (marker, text) => {
  if (!html.includes(marker)) throw new Error(`index.html lacks ${marker}`);
  html = html.replace(marker, () => text);
};
put('@POLICY@', policy);
put('<!--@STYLE@-->', `<style>${style}</style>`);
put('<!--@WORKER@-->', `<script type="text/plain" id="worker-code">${worker}</script>`);
put('<!--@APP@-->', `<script>${app}</script>`);
writeFileSync(out, html);
