// A static server for the page's folder on this machine only (127.0.0.1):
//   node web/serve.mjs [FOLDER [PORT]]      (build-web/page and 8000 unless told)
// Any static server does; this one needs nothing but Node.js. It gives
// WebAssembly its own type, which lets the browser compile it as it loads;
// compresses with Brotli or gzip for a browser that takes them; sends
// validators that make a later visit a revalidation (304) rather than a new
// download; sends a folder asked for without its final slash to the folder;
// and answers a request it cannot read with 400, and goes on.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';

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

// A weak validator: a compressed body is the same file, in another form.
function entityTag(info) {
  return `W/"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`;
}

// The client's copy is the file as it is now.
function stillFresh(request, tag, info) {
  const match = request.headers['if-none-match'];
  if (match !== undefined) {
    const weak = (t) => t.trim().replace(/^W\//, '');
    return match.trim() === '*' || match.split(',').some((t) => weak(t) === weak(tag));
  }
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  return !Number.isNaN(since) && Math.floor(info.mtimeMs / 1000) * 1000 <= since;
}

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

async function respond(root, compressed, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, { Allow: 'GET, HEAD' }).end();
    return;
  }
  const { path, sent, search } = requestedPath(request);
  let file = normalize(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) {
    response.writeHead(403).end();
    return;
  }
  let info = await fileInfo(file);
  if (info?.isDirectory()) {
    if (!path.endsWith('/')) {
      // Relative to the folder's own name, so that the slash is all it adds.
      response.writeHead(301, { Location: `./${sent.slice(sent.lastIndexOf('/') + 1)}/${search}` }).end();
      return;
    }
    file = join(file, 'index.html');
    info = await fileInfo(file);
  }
  if (!info?.isFile()) {
    response.writeHead(404).end();
    return;
  }
  const tag = entityTag(info);
  const headers = { ETag: tag, 'Last-Modified': info.mtime.toUTCString(), 'Cache-Control': 'no-cache' };
  const type = extname(file);
  if (compressible.has(type)) headers.Vary = 'Accept-Encoding';
  if (stillFresh(request, tag, info)) {
    response.writeHead(304, headers).end();
    return;
  }
  let body = await readFile(file);
  const encoding = compressible.has(type) ? acceptedEncoding(request.headers['accept-encoding']) : null;
  if (encoding) {
    body = compressed.get(file, tag, encoding, body);
    headers['Content-Encoding'] = encoding;
  }
  headers['Content-Type'] = types[type] ?? 'application/octet-stream';
  headers['Content-Length'] = body.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : body);
}

export function serve(folder, port = 0) {
  const root = resolve(folder);
  const compressed = new CompressedFiles();
  const server = createServer((request, response) => {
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
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolvePromise({
        server,
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Started by hand: a mistake is one line and exit status 1, not a trace.
async function main([folder = 'build-web/page', portText = '8000']) {
  const port = Number(portText);
  if (!/^\d+$/.test(portText) || port > 65535) throw new Error(`not a port number: '${portText}'`);
  const found = await stat(folder).catch(() => null);
  if (!found?.isDirectory()) {
    throw new Error(`no folder '${folder}' to serve (build the page first, or name its folder)`);
  }
  try {
    const { url } = await serve(folder, port);
    console.log(`serving ${folder} at ${url} (Ctrl-C stops)`);
  } catch (error) {
    if (error.code === 'EADDRINUSE') throw new Error(`port ${port} is in use (name another: node web/serve.mjs ${folder} PORT)`);
    throw error;
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).catch((error) => {
    console.error(`serve.mjs: ${error.message}`);
    process.exit(1);
  });
}
