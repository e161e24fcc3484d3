// A static server for the page's folder, on this machine only (127.0.0.1)
// unless told another address:
//   node web/serve.mjs [--host ADDRESS] [FOLDER [PORT]]    (build-web/page and 8000 unless told)
// Any static server does; this one needs nothing but Node.js. It gives
// WebAssembly its own type, which lets the browser compile it as it loads;
// compresses with Brotli or gzip for a browser that takes them; answers the
// conditional requests of HTTP (RFC 9110), so that a later visit is a
// revalidation (304) rather than a new download; lets a browser keep the
// files named by their content's hash (STEM.HASH.EXT) for a year; sends a
// folder asked for without its final slash to the folder; serves nothing
// from outside its folder, through a link neither; closes a connection that
// stays idle; and answers a request it cannot read with 400, and goes on.
import { realpathSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile, realpath, stat } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import { basename, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';

import { isHashedName } from './hashed-page.mjs';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
};
// The font and images are compressed already.
const compressible = new Set(['.html', '.js', '.mjs', '.css', '.wasm']);

// Each encoding, best first, and how to make it: at the levels that take
// milliseconds, not a second, as a file is compressed when first asked for.
const encodings = [
  ['br', (body) => brotliCompressSync(body, {
    params: { [zlib.BROTLI_PARAM_QUALITY]: 6, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
  })],
  ['gzip', (body) => gzipSync(body)],
];

// Every answer: nothing is taken for another type than the one sent, and
// no other site shows the page in a frame of its own.
const everyAnswer = { 'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': "frame-ancestors 'none'" };

// A file named by the hash of its content (as a release names the page's
// files) changes its name when it changes: a browser keeps it without
// asking again. Every other file is revalidated.
const caching = {
  hashed: 'public, max-age=31536000, immutable',
  other: 'no-cache',
};

// How long a connection may stay idle, or take to send a request's header.
export const idleMs = 10_000;

class BadRequest extends Error {}

// The file path a request's path names, and the path as it was sent.
function requestedPath(request) {
  let url;
  let path;
  try {
    url = new URL(request.url, 'http://localhost');
  } catch {
    throw new BadRequest('a malformed address');
  }
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    throw new BadRequest('a malformed %-escape');
  }
  if (path.includes('\0')) throw new BadRequest('a NUL byte in the path');
  return { path, sent: url.pathname, search: url.search };
}

// The encodings the client takes (Accept-Encoding), as quality values.
function acceptedEncoding(header = '') {
  const quality = new Map();
  for (const part of header.split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='));
    quality.set(name, q === undefined ? 1 : Number(q.slice(2)) || 0);
  }
  let best = null;
  let bestQuality = 0;
  for (const [name] of encodings) {
    const q = quality.get(name) ?? quality.get('*') ?? 0;
    if (q > bestQuality) [best, bestQuality] = [name, q];
  }
  return best;
}

// ---------------------------------------------------------------- conditional requests

// A strong validator of one representation: the file as it is now, in the
// encoding it is sent in, since each encoding's bytes differ.
function entityTag(info, encoding) {
  return `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${encoding ? `-${encoding}` : ''}"`;
}

const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const day = '(Mon|Tue|Wed|Thu|Fri|Sat|Sun)';
const longDay = '(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)';
const month = `(${months.join('|')})`;
const time = '(\\d\\d):(\\d\\d):(\\d\\d)';
// The three forms of an HTTP-date: IMF-fixdate, and the obsolete RFC 850
// and asctime forms that a recipient takes too.
const dateForms = [
  [new RegExp(`^${day}, (\\d\\d) ${month} (\\d{4}) ${time} GMT$`), (m) => [m[4], m[3], m[2], m[5], m[6], m[7]]],
  [new RegExp(`^${longDay}, (\\d\\d)-${month}-(\\d\\d) ${time} GMT$`), (m) => [m[4], m[3], m[2], m[5], m[6], m[7]]],
  [new RegExp(`^${day} ${month} ([ \\d]\\d) ${time} (\\d{4})$`), (m) => [m[7], m[2], m[3], m[4], m[5], m[6]]],
];

// Milliseconds since 1970 of an HTTP-date, or NaN for any other text. A
// two-digit year is the latest that is not more than 50 years ahead.
export function httpDate(text) {
  for (const [form, parts] of dateForms) {
    const match = form.exec(text.trim());
    if (!match) continue;
    const [yearText, monthName, dayOfMonth, hour, minute, second] = parts(match);
    let year = Number(yearText);
    if (yearText.length === 2) {
      const now = new Date().getUTCFullYear();
      year += Math.floor(now / 100) * 100;
      if (year > now + 50) year -= 100;
    }
    const fields = [year, months.indexOf(monthName), Number(dayOfMonth), Number(hour), Number(minute), Number(second)];
    const date = new Date(Date.UTC(2000, ...fields.slice(1)));
    date.setUTCFullYear(year);
    // A date that does not exist (31 Feb, 25:00) is not one.
    const same = date.getUTCMonth() === fields[1] && date.getUTCDate() === fields[2] && date.getUTCHours() === fields[3]
      && date.getUTCMinutes() === fields[4] && date.getUTCSeconds() === fields[5];
    const ms = date.getTime();
    return same ? ms : NaN;
  }
  return NaN;
}

// The entity tags of an If-Match or If-None-Match list.
function listedTags(header) {
  return [...header.matchAll(/(W\/)?"[^"]*"/g)].map((m) => m[0]);
}

const opaque = (tag) => tag.replace(/^W\//, '');
const strongMatch = (a, b) => !a.startsWith('W/') && !b.startsWith('W/') && a === b;
const weakMatch = (a, b) => opaque(a) === opaque(b);

// What the preconditions of a request say, in the order RFC 9110 (13.2.2)
// evaluates them: 412 when one fails, 304 when the client's copy is the
// file as it is, or null to send the file. Dates have the resolution of
// Last-Modified, whole seconds; one that is not an HTTP-date is ignored.
export function preconditions(headers, tag, modifiedMs) {
  const modified = Math.floor(modifiedMs / 1000) * 1000;
  const date = (name) => (headers[name] === undefined ? NaN : httpDate(headers[name]));
  const ifMatch = headers['if-match'];
  if (ifMatch !== undefined) {
    if (ifMatch.trim() !== '*' && !listedTags(ifMatch).some((t) => strongMatch(t, tag))) return 412;
  } else if (modified > date('if-unmodified-since')) {
    return 412;
  }
  const ifNoneMatch = headers['if-none-match'];
  if (ifNoneMatch !== undefined) {
    return ifNoneMatch.trim() === '*' || listedTags(ifNoneMatch).some((t) => weakMatch(t, tag)) ? 304 : null;
  }
  return modified <= date('if-modified-since') ? 304 : null;
}

// ---------------------------------------------------------------- files

// Compressed bodies, the latest of each file in each encoding.
class CompressedFiles {
  constructor() {
    this.bodies = new Map();
  }

  get(file, tag, encoding, body) {
    const key = `${encoding}:${file}`;
    const kept = this.bodies.get(key);
    if (kept?.tag === tag) return kept.body;
    const compressed = encodings.find(([name]) => name === encoding)[1](body);
    this.bodies.set(key, { tag, body: compressed });
    return compressed;
  }
}

async function fileInfo(file) {
  try {
    return await stat(file);
  } catch {
    return null;
  }
}

const inside = (root, file) => file === root || file.startsWith(root + sep);

// The file as it is reached from the folder, links followed, or null when
// it is not there or lies outside the folder.
async function fileInFolder(root, file) {
  try {
    const real = await realpath(file);
    return inside(root, real) ? real : null;
  } catch {
    return null;
  }
}

async function respond(root, compressed, request, response) {
  for (const [name, value] of Object.entries(everyAnswer)) response.setHeader(name, value);
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const { path, sent, search } = requestedPath(request);
  let file = normalize(join(root, path));
  if (!inside(root, file)) {
    response.writeHead(403).end();
    return;
  }
  let info = await fileInfo(file);
  if (info !== null && await fileInFolder(root, file) === null) info = null;
  if (info?.isDirectory()) {
    if (!path.endsWith('/')) {
      // Relative to the folder's own name, so that the slash is all it adds.
      response.writeHead(301, { Location: `./${sent.slice(sent.lastIndexOf('/') + 1)}/${search}` }).end();
      return;
    }
    file = join(file, 'index.html');
    info = await fileInfo(file);
  }
  const real = info?.isFile() ? await fileInFolder(root, file) : null;
  if (real === null) {
    response.writeHead(404).end();
    return;
  }
  const type = extname(file);
  const encoding = compressible.has(type) ? acceptedEncoding(request.headers['accept-encoding']) : null;
  const tag = entityTag(info, encoding);
  const headers = {
    ETag: tag,
    'Last-Modified': info.mtime.toUTCString(),
    'Cache-Control': isHashedName(basename(file)) ? caching.hashed : caching.other,
  };
  if (compressible.has(type)) headers.Vary = 'Accept-Encoding';
  const precondition = preconditions(request.headers, tag, info.mtimeMs);
  if (precondition !== null) {
    response.writeHead(precondition, precondition === 304 ? headers : {}).end();
    return;
  }
  let body = await readFile(real);
  if (encoding) {
    body = compressed.get(real, tag, encoding, body);
    headers['Content-Encoding'] = encoding;
  }
  headers['Content-Type'] = types[type] ?? 'application/octet-stream';
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

// The address of a server listening on `host`, as a browser writes it.
function urlOf(host, port) {
  return `http://${host.includes(':') ? `[${host}]` : host}:${port}/`;
}

// `host`: the address to listen on; `idle`: how long a connection may stay
// idle, or take to send a request's header, in milliseconds.
export async function serve(folder, port = 0, { host = '127.0.0.1', idle = idleMs } = {}) {
  const root = await realpath(resolve(folder));
  const compressed = new CompressedFiles();
  const server = createServer({ headersTimeout: idle, requestTimeout: 3 * idle, connectionsCheckingInterval: Math.min(idle, 1000) },
    (request, response) => {
      respond(root, compressed, request, response).catch((error) => {
        if (response.headersSent) {
          response.destroy();
          return;
        }
        const bad = error instanceof BadRequest;
        if (!bad) console.error(`serve.mjs: ${request.url}: ${error.stack ?? error}`);
        response.writeHead(bad ? 400 : 500, { 'Content-Type': 'text/plain; charset=utf-8' });
        response.end(bad ? `Bad request: ${error.message}.\n` : 'The server failed to read the file.\n');
      });
    });
  server.keepAliveTimeout = Math.min(idle, 5000);
  server.setTimeout(idle, (socket) => socket.destroy());
  await new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolvePromise);
  });
  const listening = server.address().port;
  return {
    server,
    url: urlOf(host === '0.0.0.0' || host === '::' ? '127.0.0.1' : host, listening),
    // Where other machines of the network open it, when it listens on all
    // of this machine's addresses.
    networkUrls: host === '0.0.0.0' || host === '::'
      ? Object.values(networkInterfaces()).flat()
        .filter((a) => !a.internal && (host === '::' || a.family === 'IPv4'))
        .map((a) => urlOf(a.address, listening))
      : [],
    close: () => new Promise((done) => {
      server.close(done);
      server.closeAllConnections();
    }),
  };
}

const usage = 'usage: node web/serve.mjs [--host ADDRESS] [FOLDER [PORT]]';

// Started by hand: a mistake is one line and exit status 1, not a trace.
async function main(args) {
  let host;
  const positional = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--host') {
      host = args[++i];
      if (!host) throw new Error(`--host needs an address (${usage})`);
    } else if (args[i].startsWith('--host=')) {
      host = args[i].slice('--host='.length);
    } else if (args[i].startsWith('-')) {
      throw new Error(`no option '${args[i]}' (${usage})`);
    } else {
      positional.push(args[i]);
    }
  }
  if (positional.length > 2) throw new Error(`too many arguments (${usage})`);
  const [folder = 'build-web/page', portText = '8000'] = positional;
  const port = Number(portText);
  if (!/^\d+$/.test(portText) || port > 65535) throw new Error(`not a port number: '${portText}'`);
  const found = await stat(folder).catch(() => null);
  if (!found?.isDirectory()) {
    throw new Error(`no folder '${folder}' to serve (build the page first, or name its folder)`);
  }
  try {
    const { url, networkUrls } = await serve(folder, port, { host });
    console.log(`serving ${folder} at ${url} (Ctrl-C stops)`);
    for (const other of networkUrls) console.log(`  and on the network at ${other}`);
  } catch (error) {
    if (error.code === 'EADDRINUSE') throw new Error(`port ${port} is in use (name another: node web/serve.mjs ${folder} PORT)`);
    if (error.code === 'EADDRNOTAVAIL' || error.code === 'ENOTFOUND' || error.code === 'EAI_AGAIN') {
      throw new Error(`cannot listen on '${host}': not an address of this machine`);
    }
    throw error;
  }
}

// Run as a command (the module's own path may be reached through a link).
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(`serve.mjs: ${error.message}`);
    process.exit(1);
  });
}
