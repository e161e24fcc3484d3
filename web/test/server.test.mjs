// The page's static server (serve.mjs): what it answers to requests it
// cannot read, to a folder without its final slash, to a client that has
// the file already or takes it compressed; and, in headless Chromium, a
// second visit to the page that only revalidates.
//
// The server runs as people run it, a process of its own, so that one that
// fails is seen to stop. The browser test needs the page (build-web/page).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { serve } from '../serve.mjs';
import { pageFolder, startBrowser, untilWaitingAfter } from './harness.mjs';

const serveScript = join(dirname(fileURLToPath(import.meta.url)), '../serve.mjs');
const script = 'export const words = "Пожалуйста, введите название любой страны:";\n'.repeat(50);
const font = Buffer.from('wOF2 and bytes that are compressed already');

// A folder of a page, a script, a font and a folder with a page of its own,
// and for each test a server of it, on a port the system chooses.
let folder;
let server;
let serverUrl;
before(() => {
  folder = mkdtempSync(join(tmpdir(), 'serve-test-'));
  writeFileSync(join(folder, 'index.html'), '<!doctype html><title>the page</title>\n');
  writeFileSync(join(folder, 'app.js'), script);
  writeFileSync(join(folder, 'font.woff2'), font);
  mkdirSync(join(folder, 'sub'));
  writeFileSync(join(folder, 'sub', 'index.html'), '<!doctype html><title>the folder</title>\n');
});
after(() => {
  rmSync(folder, { recursive: true, force: true });
});
beforeEach(async () => {
  server = spawn(process.execPath, [serveScript, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(createInterface({ input: server.stdout }), 'line');
  serverUrl = line.match(/http:\/\/\S+/)[0];
});
afterEach(async () => {
  if (server.exitCode === null) {
    server.kill();
    await once(server, 'exit');
  }
});

// One request with its target exactly as given, on a connection of its own.
function fetchRaw(target, { method = 'GET', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const sent = request(new URL(serverUrl), { method, path: target, headers, agent: false }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    });
    sent.on('error', reject);
    sent.end();
  });
}

test('a request it cannot read gets 400, and the next one is served', async () => {
  for (const target of ['/%E0%A4%A', '/%', '/%zz/index.html', '/index.html%00.png']) {
    const bad = await fetchRaw(target);
    assert.equal(bad.status, 400, target);
    const next = await fetchRaw('/');
    assert.equal(next.status, 200, `after ${target}`);
    assert.match(next.body.toString(), /the page/);
  }
  assert.equal(server.exitCode, null, 'the server runs');
});

test('a folder without its final slash is redirected to it, and nothing else is', async () => {
  const cases = [
    { target: '/sub', location: './sub/' },
    { target: '/sub?run=2', location: './sub/?run=2' },
    { target: '/%73ub', location: './%73ub/' },
  ];
  for (const { target, location } of cases) {
    const redirected = await fetchRaw(target);
    assert.equal(redirected.status, 301, target);
    assert.equal(redirected.headers.location, location, target);
    const there = new URL(location, new URL(target, serverUrl));
    const folderPage = await fetchRaw(there.pathname + there.search);
    assert.equal(folderPage.status, 200, `${target} -> ${there}`);
    assert.match(folderPage.body.toString(), /the folder/);
  }
  assert.equal((await fetchRaw('/sub/')).status, 200);
  assert.equal((await fetchRaw('/app.js/')).status, 404, 'a file is no folder');
  assert.equal((await fetchRaw('/missing')).status, 404);
});

test('each file comes with validators to revalidate it, and 304 when the client has it', async () => {
  const first = await fetchRaw('/app.js');
  assert.equal(first.status, 200);
  assert.match(first.headers['cache-control'], /no-cache/, 'the client asks again before using its copy');
  const { etag, 'last-modified': lastModified } = first.headers;
  assert.ok(etag && lastModified, 'ETag and Last-Modified');
  const cases = [
    { headers: { 'If-None-Match': etag }, status: 304 },
    { headers: { 'If-None-Match': `"elsewhere", ${etag}` }, status: 304 },
    { headers: { 'If-Modified-Since': lastModified }, status: 304 },
    // A tag that does not match decides, whatever the date says.
    { headers: { 'If-None-Match': 'W/"elsewhere"', 'If-Modified-Since': lastModified }, status: 200 },
    { headers: { 'If-Modified-Since': new Date(Date.parse(lastModified) - 1000).toUTCString() }, status: 200 },
  ];
  for (const { headers, status } of cases) {
    const again = await fetchRaw('/app.js', { headers });
    assert.equal(again.status, status, JSON.stringify(headers));
    if (status === 304) {
      assert.equal(again.body.length, 0);
      assert.equal(again.headers.etag, etag);
    }
  }
  // The file changes: the client's copy is old.
  writeFileSync(join(folder, 'app.js'), `${script}// and one line more\n`);
  const later = new Date(Date.parse(lastModified) + 60_000);
  utimesSync(join(folder, 'app.js'), later, later);
  const changed = await fetchRaw('/app.js', { headers: { 'If-None-Match': etag, 'If-Modified-Since': lastModified } });
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.etag, etag);
  assert.match(changed.body.toString(), /one line more/);
  writeFileSync(join(folder, 'app.js'), script);
});

test('a file is compressed with Brotli or gzip as the client asks, except what is compressed already', async () => {
  const decoders = { br: brotliDecompressSync, gzip: gunzipSync };
  const cases = [
    { accept: 'gzip, deflate, br, zstd', encoding: 'br' },
    { accept: 'gzip', encoding: 'gzip' },
    { accept: 'br;q=0.5, gzip', encoding: 'gzip' },
    { accept: '*', encoding: 'br' },
    { accept: 'br;q=0, gzip;q=0', encoding: undefined },
    { accept: 'identity', encoding: undefined },
    { accept: undefined, encoding: undefined },
  ];
  for (const { accept, encoding } of cases) {
    const headers = accept === undefined ? {} : { 'Accept-Encoding': accept };
    const response = await fetchRaw('/app.js', { headers });
    assert.equal(response.status, 200, accept);
    assert.equal(response.headers['content-encoding'], encoding, accept);
    assert.equal(response.headers.vary, 'Accept-Encoding');
    assert.equal(Number(response.headers['content-length']), response.body.length);
    const body = encoding ? decoders[encoding](response.body) : response.body;
    assert.equal(body.toString(), script, accept);
    if (encoding) assert.ok(response.body.length < script.length / 4, `${encoding}: ${response.body.length} bytes`);
  }
  const fontResponse = await fetchRaw('/font.woff2', { headers: { 'Accept-Encoding': 'br, gzip' } });
  assert.equal(fontResponse.headers['content-encoding'], undefined);
  assert.equal(fontResponse.headers['content-type'], 'font/woff2');
  assert.deepEqual(fontResponse.body, font);
});

test('HEAD gives the headers alone, and other methods are not allowed', async () => {
  const get = await fetchRaw('/app.js', { headers: { 'Accept-Encoding': 'gzip' } });
  const head = await fetchRaw('/app.js', { method: 'HEAD', headers: { 'Accept-Encoding': 'gzip' } });
  assert.equal(head.status, 200);
  assert.equal(head.body.length, 0);
  for (const name of ['content-type', 'content-length', 'content-encoding', 'etag']) {
    assert.equal(head.headers[name], get.headers[name], name);
  }
  const post = await fetchRaw('/app.js', { method: 'POST' });
  assert.equal(post.status, 405);
  assert.equal(post.headers.allow, 'GET, HEAD');
});

test('a second visit to the page in Chromium revalidates every file (304) and the program starts', async () => {
  const chromium = await startBrowser();
  const pageServer = await serve(pageFolder);
  try {
    const answered = [];
    pageServer.server.on('request', (sent, response) => response.on('finish', () => answered.push([sent.url, response.statusCode])));
    const page = await chromium.browser.newPage();
    const encodings = new Map();
    page.on('response', (response) => encodings.set(new URL(response.url()).pathname, response.headers()['content-encoding']));
    for (const visit of [1, 2]) {
      answered.length = 0;
      await page.goto(pageServer.url);
      await untilWaitingAfter(page, 0);
      const files = answered.map(([url]) => url);
      assert.ok(files.includes('/') && files.includes('/agent.wasm') && files.includes('/xterm.mjs'), files.join(' '));
      const status = visit === 1 ? 200 : 304;
      for (const [url, answer] of answered) assert.equal(answer, status, `visit ${visit}: ${url}`);
      if (visit === 1) {
        for (const file of ['/', '/agent.wasm', '/agent.js', '/xterm.mjs', '/page.js']) {
          assert.equal(encodings.get(file), 'br', `${file} came compressed`);
        }
      }
    }
  } finally {
    await pageServer.close();
    await chromium.close();
  }
});

test('started by hand with a mistake, it says so in one line and exits 1', async () => {
  const busy = await serve(folder);
  const port = new URL(busy.url).port;
  const cases = [
    [[join(folder, 'missing')], /^serve\.mjs: no folder '.*missing' to serve/],
    [[folder, 'eighty'], /^serve\.mjs: not a port number: 'eighty'$/],
    [[folder, port], new RegExp(`^serve\\.mjs: port ${port} is in use`)],
  ];
  try {
    for (const [args, message] of cases) {
      const started = spawn(process.execPath, [serveScript, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
      let errors = '';
      started.stderr.on('data', (chunk) => { errors += chunk; });
      const [status] = await once(started, 'exit');
      assert.equal(status, 1, args.join(' '));
      assert.equal(errors.trimEnd().split('\n').length, 1, errors);
      assert.match(errors.trimEnd(), message);
    }
  } finally {
    await busy.close();
  }
});
