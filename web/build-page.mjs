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
import { Script } from 'node:vm';

const [dir, module, out] = process.argv.slice(2);
const read = (name) => readFileSync(join(dir, name), 'utf8');

// The page's script: its modules, from main.js, each after the modules it
// imports (where two import each other, the one reached first goes after),
// in one script, as a page opened from disk can load no module of its own.
// They share its one scope: their imports and exports are dropped, and no
// two may declare the same name, nor export a variable (an importer would
// not see it change: a module exports functions and constants).
function bundle(entry) {
  const modules = new Map(); // name -> {text, exports}
  const order = [];
  const visit = (name) => {
    if (modules.has(name)) return;
    const text = read(name);
    const exports = new Set();
    for (const m of text.matchAll(/^export (let|var|const|function|async function|class) ([\w$]+)/gm)) {
      if (m[1] === 'let' || m[1] === 'var') throw new Error(`${name}: export ${m[1]} ${m[2]}: export a function or a constant`);
      exports.add(m[2]);
    }
    const imports = [];
    for (const line of text.split('\n').filter((l) => /^(import|export)\b/.test(l))) {
      const m = /^import \{([^}]*)\} from '\.\/([\w-]+\.js)';$/.exec(line);
      if (m) imports.push({ names: m[1].split(',').map((n) => n.trim()).filter(Boolean), from: m[2] });
      else if (!/^export (const|function|async function|class) [\w$]+/.test(line)) throw new Error(`${name}: not an import or export that the page's script takes: ${line}`);
    }
    modules.set(name, { text, exports, imports });
    for (const i of imports) visit(i.from);
    order.push(name);
  };
  visit(entry);
  const declared = new Map();
  for (const [name, { text, imports }] of modules) {
    for (const i of imports)
      for (const n of i.names) if (!modules.get(i.from).exports.has(n)) throw new Error(`${name}: ${i.from} exports no ${n}`);
    for (const m of text.matchAll(/^(?:export )?(?:async )?(?:function\*?|const|let|var|class) ([\w$]+)/gm)) {
      if (declared.has(m[1])) throw new Error(`${name} and ${declared.get(m[1])} both declare ${m[1]}`);
      declared.set(m[1], name);
    }
  }
  const body = order.map((name) =>
    `// ${name}\n${modules.get(name).text.replace(/^import [^\n]*\n/gm, '').replace(/^export /gm, '')}`,
  );
  const script = `'use strict';\n${body.join('\n')}`;
  new Script(script, { filename: 'the page script' }); // a syntax error here, not in the browser
  return script;
}

const style = read('style.css');
const app = bundle('main.js');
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
