// The page's weight and start: the size of its files as a server sends
// them (gzip and Brotli at their best), and the time from opening the page
// to the program's first prompt against the time to open a blank page, in
// turn, in headless Chromium, each time in a fresh browser context (nothing
// cached).
//   node web/test/bench.mjs [RUNS]          (10 unless told)
// Writes the figures; asserts nothing.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { serve } from '../serve.mjs';
import { pageFolder, startBrowser } from './harness.mjs';

const runs = Number(process.argv[2] ?? 10);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

const totals = { raw: 0, gzip: 0, brotli: 0 };
console.log('file                                   raw        gzip -9    brotli 11');
for (const name of readdirSync(pageFolder).sort()) {
  if (name.endsWith('.png')) continue;
  const body = readFileSync(join(pageFolder, name));
  const sizes = {
    raw: body.length,
    gzip: gzipSync(body, { level: 9 }).length,
    brotli: brotliCompressSync(body, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
  for (const k of Object.keys(totals)) totals[k] += sizes[k];
  console.log(`${name.padEnd(36)} ${kb(sizes.raw).padStart(10)} ${kb(sizes.gzip).padStart(10)} ${kb(sizes.brotli).padStart(10)}`);
}
console.log(`${'all'.padEnd(36)} ${kb(totals.raw).padStart(10)} ${kb(totals.gzip).padStart(10)} ${kb(totals.brotli).padStart(10)}`);

// A blank page from the same kind of server, opened in turn with the page:
// the floor of opening any page here.
const blankFolder = mkdtempSync(join(tmpdir(), 'blank-'));
writeFileSync(join(blankFolder, 'index.html'), '<!doctype html><html lang="ru"><title>blank</title><p>blank</p></html>');
const blank = await serve(blankFolder);

// Milliseconds since the navigation began, at the first frame at which
// `ready` holds.
async function opened(chromium, url, ready) {
  const context = await chromium.browser.newContext();
  const page = await context.newPage();
  await page.goto(url, { waitUntil: 'commit' });
  const shown = await page.waitForFunction(ready, null, { polling: 'raf' });
  const ms = await shown.jsonValue();
  await context.close();
  return ms;
}

const chromium = await startBrowser();
const times = { blank: [], page: [] };
try {
  for (let i = 0; i < runs; ++i) {
    times.blank.push(await opened(chromium, blank.url, () => document.readyState === 'complete' && performance.now()));
    // The program waits for the country: its prompt is on the screen.
    times.page.push(await opened(chromium, chromium.url,
      () => Number(document.getElementById('page')?.dataset.waits) > 0 && performance.now()));
  }
} finally {
  await chromium.close();
  await blank.close();
  rmSync(blankFolder, { recursive: true });
}
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const range = (list) => `${Math.min(...list).toFixed(0)} to ${Math.max(...list).toFixed(0)} ms`;
console.log(`first prompt after ${median(times.page).toFixed(0)} ms, a blank page after ${median(times.blank).toFixed(0)} ms: `
  + `${(median(times.page) / median(times.blank)).toFixed(1)} times (medians of ${runs} interleaved runs; `
  + `${range(times.page)}, ${range(times.blank)})`);
