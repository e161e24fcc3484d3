// The page's weight and start: the size of its files as a server sends
// them (gzip and Brotli at their best), and the time from opening the page
// to the program's first prompt, in headless Chromium, each time in a fresh
// browser context (nothing cached).
//   node web/test/bench.mjs [RUNS]          (10 unless told)
// Writes the figures; asserts nothing.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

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

const chromium = await startBrowser();
const times = [];
try {
  for (let i = 0; i < runs; ++i) {
    const context = await chromium.browser.newContext();
    const page = await context.newPage();
    await page.goto(chromium.url);
    // Milliseconds since the navigation began, when the prompt is on the screen.
    const shown = await page.waitForFunction(() => {
      const rows = document.querySelector('.xterm-rows');
      return rows && rows.textContent.includes('введите название любой страны:') && performance.now();
    }, null, { polling: 'raf' });
    times.push(await shown.jsonValue());
    await context.close();
  }
} finally {
  await chromium.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`first prompt after ${median.toFixed(0)} ms (median of ${runs}; ${times[0].toFixed(0)} to ${times[times.length - 1].toFixed(0)} ms)`);
