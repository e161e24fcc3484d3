// The page for a static host (hashed-page.mjs): each file named by its
// content's hash and named so in the texts that lead to it, in an order in
// which every hash covers the names inside its file; what has no such order
// fails, saying why. Needs no build, but for the last test, which takes
// the built page when it is there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import { hashedName, hashedPage, isHashedName } from '../hashed-page.mjs';

const script = join(dirname(fileURLToPath(import.meta.url)), '../hashed-page.mjs');
const builtPage = process.env.AGENT_PAGE_DIR ?? join(dirname(fileURLToPath(import.meta.url)), '../../build-web/page');
const page = (files) => new Map(Object.entries(files).map(([path, text]) => [path, Buffer.from(text)]));
const texts = (hashed) => Object.fromEntries([...hashed].map(([path, content]) => [path, content.toString()]));
const digest = (text) => createHash('sha256').update(text).digest('hex').slice(0, 16);

test('a chain of references: each file is named by its final content, which names the files it leads to', () => {
  const wasm = '\0asm binary that names main.js';
  const loader = 'fetch("main.wasm")';
  const hashed = texts(hashedPage(page({
    'index.html': '<script src="main.js"></script><link href="style.css">',
    'main.js': loader,
    'main.wasm': wasm,
    'style.css': 'body {}',
  })));
  const wasmName = `main.${digest(wasm)}.wasm`;
  const loaderText = `fetch("${wasmName}")`;
  const loaderName = `main.${digest(loaderText)}.js`;
  const styleName = `style.${digest('body {}')}.css`;
  assert.deepEqual(hashed, {
    [wasmName]: wasm,  // a binary file is not rewritten
    [loaderName]: loaderText,
    [styleName]: 'body {}',
    'index.html': `<script src="${loaderName}"></script><link href="${styleName}">`,
  });
  assert.equal(hashedName('x.tar.gz', 'a'), `x.tar.${digest('a')}.gz`);
  assert.equal(hashedName('LICENSE', 'a'), `LICENSE.${digest('a')}`);
  for (const name of ['x.tar.gz', 'LICENSE', 'agent.wasm']) assert.ok(isHashedName(hashedName(name, 'a')), name);
  for (const name of ['agent.wasm', 'index.html', 'agent.3f2a9c0b1d4e5f6.wasm', `.${digest('a')}`]) assert.ok(!isHashedName(name), name);
});

test('a name inside a longer one is no reference to it, in any script; a path, quotes or a space around it leave one', () => {
  const cases = [
    ['import "./a.js"', true],
    ['see a.js, Файл a.js.', true],
    ["fetch('fonts/../a.js?attempt=1')", true],
    ['`${base}a.js`', true],
    ['Файлa.js', false],
    ['ba.js and a.js.map and a.jsx and a.js-1 and a.js_2', false],
  ];
  for (const [text, refers] of cases) {
    const hashed = hashedPage(page({ 'a.js': 'x', 'index.html': text }));
    assert.equal(hashed.get('index.html').toString().includes(`a.${digest('x')}.js`), refers, text);
  }
});

test('files in folders keep their folders; bytes that are not UTF-8 are kept', () => {
  const latin1 = Buffer.from([0x2f, 0x2a, 0xe9, 0xff, 0x2a, 0x2f, 0x20]);
  const hashed = hashedPage(new Map([
    ['index.html', Buffer.from('<img src="img/logo.png">')],
    ['img/logo.png', Buffer.from('PNG')],
    ['css/site.css', Buffer.concat([latin1, Buffer.from('url(../img/logo.png)')])],
  ]));
  const logo = `img/logo.${digest('PNG')}.png`;
  assert.equal(hashed.get('index.html').toString(), `<img src="${logo}">`);
  const [css] = [...hashed.keys()].filter((path) => path.startsWith('css/'));
  assert.deepEqual(hashed.get(css), Buffer.concat([latin1, Buffer.from(`url(../${logo})`)]));
});

const policyHash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
const inlineBlocks = (html) => [...html.matchAll(/<(style|script)\b[^>]*>([\s\S]*?)<\/\1>/gi)].map((m) => m[2]);

test('an inline style or script that names a file is let in by its new hash, and a block without names keeps its own', () => {
  const style = '/* font.woff2 */ body { font: 1em mono; }';
  const script = 'import("./app.js");';
  const plain = 'p {}';
  const html = `<meta http-equiv="Content-Security-Policy" content="style-src ${policyHash(style)} ${policyHash(plain)}; ` +
    `script-src ${policyHash(script)}"><style>${style}</style><style>${plain}</style><script type="module">${script}</script>`;
  const hashed = texts(hashedPage(page({ 'index.html': html, 'font.woff2': 'F', 'app.js': 'A' })));
  const blocks = inlineBlocks(hashed['index.html']);
  assert.deepEqual(blocks, [style.replace('font.woff2', `font.${digest('F')}.woff2`), plain,
    script.replace('app.js', `app.${digest('A')}.js`)]);
  const policy = hashed['index.html'].match(/content="([^"]*)"/)[1];
  assert.equal(policy, `style-src ${policyHash(blocks[0])} ${policyHash(plain)}; script-src ${policyHash(blocks[2])}`);
});

test('what has no order fails, naming the files: an ambiguous name, a file naming itself, files naming each other', () => {
  const cases = [
    [{ 'index.html': 'x.js', 'a/x.js': '1', 'b/x.js': '2' }, /index\.html names x\.js, which is ambiguous: a\/x\.js or b\/x\.js/],
    [{ 'index.html': 'self.js', 'self.js': '// self.js' }, /self\.js names itself/],
    [{ 'index.html': 'a.js', 'a.js': 'b.js', 'b.js': 'c.css', 'c.css': '/* a.js */' },
      /a\.js -> b\.js -> c\.css -> a\.js: files that name each other/],
  ];
  for (const [files, message] of cases) assert.throws(() => hashedPage(page(files)), message);
  // The same name in two folders is no fault while nothing names it.
  assert.equal(hashedPage(page({ 'index.html': '', 'a/x.js': '1', 'b/x.js': '2' })).size, 3);
});

test('the command copies a folder, and refuses a destination that holds anything', () => {
  const work = mkdtempSync(join(tmpdir(), 'hashed-page-'));
  try {
    mkdirSync(join(work, 'src/sub'), { recursive: true });
    writeFileSync(join(work, 'src/index.html'), '<script src="sub/app.js"></script>');
    writeFileSync(join(work, 'src/sub/app.js'), 'app');
    const run = (...args) => spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });
    const made = run(join(work, 'src'), join(work, 'out'));
    assert.equal(made.status, 0, made.stderr);
    assert.deepEqual(readdirSync(join(work, 'out/sub')), [`app.${digest('app')}.js`]);
    assert.equal(readFileSync(join(work, 'out/index.html'), 'utf8'), `<script src="sub/app.${digest('app')}.js"></script>`);

    const again = run(join(work, 'src'), join(work, 'out'));
    assert.equal(again.status, 1);
    assert.match(again.stderr, /^hashed-page: .*out is not empty\n$/);
    writeFileSync(join(work, 'src/sub/app.js'), '// app.js');
    const failed = run(join(work, 'src'), join(work, 'out2'));
    assert.equal(failed.status, 1);
    assert.equal(failed.stderr, 'hashed-page: sub/app.js names itself: its hash cannot cover its own name\n');
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
});

// A comment that names the file which loads it makes a circle as much as an
// import does: the page as built must have an order.
test('the built page has an order: every file but index.html is renamed', { skip: !existsSync(builtPage) && 'no build-web/page' }, () => {
  const files = new Map();
  const walk = (folder, prefix) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = prefix + entry.name;
      if (entry.isDirectory()) walk(join(folder, entry.name), `${path}/`);
      else files.set(path, readFileSync(join(folder, entry.name)));
    }
  };
  walk(builtPage, '');
  const hashed = hashedPage(files);
  assert.equal(hashed.size, files.size);
  for (const path of hashed.keys())
    assert.ok(path === 'index.html' || /\.[0-9a-f]{16}(\.[^./]+)?$/.test(path), path);
  // The policy lets in every inline block that it let in as built.
  const before = files.get('index.html').toString();
  const after = hashed.get('index.html').toString();
  const [blocksBefore, blocksAfter] = [inlineBlocks(before), inlineBlocks(after)];
  blocksBefore.forEach((block, i) => {
    if (before.includes(policyHash(block))) assert.ok(after.includes(policyHash(blocksAfter[i])), `inline block ${i}`);
  });
});
