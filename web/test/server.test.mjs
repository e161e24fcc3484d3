// The page's static server (serve.mjs): what it answers to requests it
// cannot read, to a folder without its final slash, to conditional requests
// and to a client that takes the file compressed, to a link out of its
// folder and to a connection that sends nothing; how long a browser may keep
// each file; and, in headless Chromium, a second visit to the page that only
// revalidates.
//
// The server runs as people run it, a process of its own, so that one that
// fails is seen to stop. The browser test needs the page (build-web/page).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, mkdirSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';

import { preconditions, serve } from '../serve.mjs';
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

test('the preconditions of a request, in the order and with the dates HTTP gives them', () => {
  const tag = '"1f-18c2a6d3e00"';
  const modifiedMs = Date.parse('Sun, 06 Nov 1994 08:49:37 GMT') + 250;
  const at = 'Sun, 06 Nov 1994 08:49:37 GMT';
  const earlier = 'Sun, 06 Nov 1994 08:49:36 GMT';
  const later = 'Mon, 07 Nov 1994 08:49:37 GMT';
  const cases = [
    [{}, null],
    // If-None-Match, by the weak comparison, and If-Modified-Since without it.
    [{ 'if-none-match': tag }, 304],
    [{ 'if-none-match': `W/${tag}` }, 304],
    [{ 'if-none-match': `"elsewhere", ${tag}` }, 304],
    [{ 'if-none-match': '*' }, 304],
    [{ 'if-none-match': '"elsewhere"', 'if-modified-since': later }, null],
    [{ 'if-modified-since': at }, 304],
    [{ 'if-modified-since': later }, 304],
    [{ 'if-modified-since': 'Monday, 07-Nov-94 08:49:37 GMT' }, 304],
    [{ 'if-modified-since': 'Mon Nov  7 08:49:37 1994' }, 304],
    [{ 'if-modified-since': earlier }, null],
    // Not an HTTP-date: ignored.
    [{ 'if-modified-since': '2999' }, null],
    [{ 'if-modified-since': 'Mon, 07 Nov 2999 08:49:37' }, null],
    [{ 'if-modified-since': 'Mon, 07 Nov 2999 08:49:37 UTC' }, null],
    [{ 'if-modified-since': 'Sat, 31 Feb 2999 08:49:37 GMT' }, null],
    [{ 'if-modified-since': 'tomorrow' }, null],
    // If-Match, by the strong comparison: a weak tag never matches.
    [{ 'if-match': tag }, null],
    [{ 'if-match': `"elsewhere", ${tag}` }, null],
    [{ 'if-match': '*' }, null],
    [{ 'if-match': '"elsewhere"' }, 412],
    [{ 'if-match': `W/${tag}` }, 412],
    // If-Unmodified-Since, when there is no If-Match.
    [{ 'if-unmodified-since': at }, null],
    [{ 'if-unmodified-since': earlier }, 412],
    [{ 'if-unmodified-since': 'yesterday' }, null],
    [{ 'if-match': tag, 'if-unmodified-since': earlier }, null],
    // A failed If-Match decides before If-None-Match.
    [{ 'if-match': '"elsewhere"', 'if-none-match': tag }, 412],
    [{ 'if-match': tag, 'if-none-match': tag }, 304],
  ];
  for (const [headers, answer] of cases) assert.equal(preconditions(headers, tag, modifiedMs), answer, JSON.stringify(headers));
});

test('each file comes with validators of the form it is sent in, and 304 or 412 as its preconditions say', async () => {
  const first = await fetchRaw('/app.js');
  assert.equal(first.status, 200);
  assert.match(first.headers['cache-control'], /no-cache/, 'the client asks again before using its copy');
  const { etag, 'last-modified': lastModified } = first.headers;
  assert.ok(etag && lastModified, 'ETag and Last-Modified');
  const gzipped = await fetchRaw('/app.js', { headers: { 'Accept-Encoding': 'gzip' } });
  assert.notEqual(gzipped.headers.etag, etag, 'another form, another tag');
  const cases = [
    { headers: { 'If-None-Match': etag }, status: 304 },
    { headers: { 'If-None-Match': etag, 'Accept-Encoding': 'gzip' }, status: 200 },
    { headers: { 'If-None-Match': gzipped.headers.etag, 'Accept-Encoding': 'gzip' }, status: 304 },
    { headers: { 'If-Modified-Since': lastModified }, status: 304 },
    { headers: { 'If-Modified-Since': 'Fri, 31 Dec 2999 23:59:59' }, status: 200 },
    { headers: { 'If-Match': etag }, status: 200 },
    { headers: { 'If-Match': '"elsewhere"' }, status: 412 },
    { headers: { 'If-Unmodified-Since': new Date(Date.parse(lastModified) - 1000).toUTCString() }, status: 412 },
  ];
  for (const { headers, status } of cases) {
    const again = await fetchRaw('/app.js', { headers });
    assert.equal(again.status, status, JSON.stringify(headers));
    if (status !== 200) assert.equal(again.body.length, 0);
    if (status === 304) assert.equal(again.headers.etag, headers['If-None-Match'] ?? etag);
  }
  // The file changes: the client's copy is old.
  writeFileSync(join(folder, 'app.js'), `${script}// and one line more\n`);
  const later = new Date(Date.parse(lastModified) + 60_000);
  utimesSync(join(folder, 'app.js'), later, later);
  const changed = await fetchRaw('/app.js', { headers: { 'If-None-Match': etag, 'If-Modified-Since': lastModified } });
  assert.equal(changed.status, 200);
  assert.notEqual(changed.headers.etag, etag);
  assert.match(changed.body.toString(), /one line more/);
  assert.equal((await fetchRaw('/app.js', { headers: { 'If-Match': etag } })).status, 412);
  writeFileSync(join(folder, 'app.js'), script);
});

test('a file named by its content\'s hash may be kept for a year, every other one is revalidated', async () => {
  const cases = [
    ['app.0123456789abcdef.js', 'public, max-age=31536000, immutable'],
    ['font.fedcba9876543210.woff2', 'public, max-age=31536000, immutable'],
    ['app.0123456789ABCDEF.js', 'no-cache'],
    ['app.0123456789abcde.js', 'no-cache'],
    ['0123456789abcdef.js', 'no-cache'],
    ['app.js', 'no-cache'],
    ['index.html', 'no-cache'],
  ];
  for (const [name] of cases) if (name !== 'index.html' && name !== 'app.js') writeFileSync(join(folder, name), script);
  try {
    for (const [name, caching] of cases) {
      const response = await fetchRaw(`/${name}`);
      assert.equal(response.status, 200, name);
      assert.equal(response.headers['cache-control'], caching, name);
    }
    assert.equal((await fetchRaw('/')).headers['cache-control'], 'no-cache', 'the folder\'s page');
  } finally {
    for (const [name] of cases) if (name !== 'index.html' && name !== 'app.js') rmSync(join(folder, name));
  }
});

test('every answer says its type is no guess and that no other site may frame it', async () => {
  for (const [target, method, status] of [['/', 'GET', 200], ['/app.js', 'HEAD', 200], ['/missing', 'GET', 404],
    ['/%', 'GET', 400], ['/', 'POST', 405], ['/sub', 'GET', 301]]) {
    const response = await fetchRaw(target, { method });
    assert.equal(response.status, status, target);
    assert.equal(response.headers['x-content-type-options'], 'nosniff', target);
    assert.equal(response.headers['content-security-policy'], "frame-ancestors 'none'", target);
  }
});

test('a link leads to nothing outside the folder', async () => {
  const outside = mkdtempSync(join(tmpdir(), 'serve-outside-'));
  writeFileSync(join(outside, 'secret.txt'), 'not for the page\n');
  const links = [
    ['outside.txt', join(outside, 'secret.txt'), 404],
    ['outside', outside, 404],
    ['inside.js', join(folder, 'app.js'), 200],
  ];
  for (const [name, target] of links) symlinkSync(target, join(folder, name));
  try {
    for (const [name, , status] of links) assert.equal((await fetchRaw(`/${name}`)).status, status, name);
    assert.equal((await fetchRaw('/outside/secret.txt')).status, 404, 'a file in a linked folder');
  } finally {
    for (const [name] of links) rmSync(join(folder, name));
    rmSync(outside, { recursive: true });
  }
});

test('a connection that sends nothing, or stops within its request, is closed', { timeout: 20_000 }, async () => {
  const idle = 300;
  const quick = await serve(folder, 0, { idle });
  try {
    for (const sent of ['', 'GET / HTTP/1.1\r\nHost: localhost\r\n']) {
      const socket = connect(Number(new URL(quick.url).port), '127.0.0.1');
      socket.on('error', () => {});
      socket.on('data', () => {});
      await once(socket, 'connect');
      socket.write(sent);
      await once(socket, 'close');
    }
    // A client that asks in time is answered.
    const socket = connect(Number(new URL(quick.url).port), '127.0.0.1');
    const answer = [];
    socket.on('data', (chunk) => answer.push(chunk));
    socket.write('GET /app.js HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n');
    await once(socket, 'close');
    assert.match(Buffer.concat(answer).toString(), /^HTTP\/1\.1 200 /);
  } finally {
    await quick.close();
  }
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
    [['--host'], /^serve\.mjs: --host needs an address/],
    [['--host', '192.0.2.1', folder, '0'], /^serve\.mjs: cannot listen on '192\.0\.2\.1': not an address of this machine$/],
    [['--port', '80'], /^serve\.mjs: no option '--port'/],
    [[folder, '0', 'more'], /^serve\.mjs: too many arguments/],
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

test('started with --host, it listens on that address, or on all of them', async () => {
  for (const [host, url] of [['127.0.0.2', /^http:\/\/127\.0\.0\.2:\d+\/$/], ['0.0.0.0', /^http:\/\/127\.0\.0\.1:\d+\/$/]]) {
    const started = spawn(process.execPath, [serveScript, '--host', host, folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      const [line] = await once(createInterface({ input: started.stdout }), 'line');
      const address = line.match(/http:\/\/\S+/)[0];
      assert.match(address, url, line);
      const answer = await new Promise((resolve, reject) => {
        request(address, { agent: false }, (response) => resolve(response.statusCode)).on('error', reject).end();
      });
      assert.equal(answer, 200, host);
    } finally {
      started.kill();
      await once(started, 'exit');
    }
  }
});
