// The page's weight, start and idling: the size of its files as a server
// sends them (gzip and Brotli at their best); the time from opening the page
// to its first prompt and to the program's taking keys, against the time to
// show a blank page from the same server, in turn, on a slow 4G network with
// a CPU 4 times slower (the DevTools protocol's throttling), on a first visit
// (nothing cached) and a second one, also of the page with its files named
// by their content's hash (the release's copy), which a browser keeps for a
// year; the bytes that came before the first prompt and in all; and the CPU
// that the whole browser uses while the page waits for a line, against the
// blank page's.
//   node web/test/bench.mjs [RUNS]          (10 unless told)
// Writes the figures; asserts nothing.
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

import { serve } from '../serve.mjs';
import { pageFolder, root, startBrowser } from './harness.mjs';

const runs = Number(process.argv[2] ?? 10);
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// ---------------------------------------------------------------- sizes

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

// ---------------------------------------------------------------- the folders served

// One server for the page, its copy with hashed names, and a blank page.
const served = mkdtempSync(join(tmpdir(), 'bench-'));
cpSync(pageFolder, join(served, 'page'), { recursive: true });
mkdirSync(join(served, 'blank'));
writeFileSync(join(served, 'blank', 'index.html'), '<!doctype html><html lang="ru"><title>blank</title><p>blank</p></html>');
hashedCopy(join(served, 'page'), join(served, 'hashed'));

// The release's own copy, by the command that makes it.
function hashedCopy(from, to) {
  const made = spawnSync(process.execPath, [join(root, 'web/hashed-page.mjs'), from, to], { encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`hashed-page: ${made.stderr}`);
}

const server = await serve(served);
const address = (folder) => `${server.url}${folder}/`;

// ---------------------------------------------------------------- opening

// Slow 4G as DevTools has it, and a CPU 4 times slower.
const slow4g = { offline: false, latency: 150 * 3.75, downloadThroughput: (1.6 * 1000 * 1000) / 8 * 0.9,
  uploadThroughput: (750 * 1000) / 8 * 0.9 };
const prompt = 'Пожалуйста, введите название любой страны:';

// In the page, at each frame: the prompt is shown (the page's own first
// screen, or the program's) and the program takes keys.
function watchForThePrompt(text) {
  window.benchTimes = {};
  const look = () => {
    const now = performance.now();
    const page = document.getElementById('page');
    const programWaits = Number(page?.dataset.waits) > 0;
    const firstScreen = document.getElementById('first-screen')?.textContent.includes(text);
    const blank = !page && document.body?.textContent.includes('blank');
    if (window.benchTimes.shown === undefined && (programWaits || firstScreen || blank)) window.benchTimes.shown = now;
    if (window.benchTimes.ready === undefined && (programWaits || blank)) window.benchTimes.ready = now;
    if (window.benchTimes.ready === undefined) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// Opens `url` in `page` (throttled), and gives the milliseconds since the
// navigation began at which the prompt was shown and the program took keys,
// and the bytes that had come by the first and in all once the page settled.
async function open(page, url) {
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.benchTimes?.ready !== undefined, null, { timeout: 120_000, polling: 200 });
  await page.waitForLoadState('networkidle');
  return page.evaluate(() => {
    const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    const bytes = (until) => entries.filter((e) => e.responseEnd <= until).reduce((sum, e) => sum + e.transferSize, 0);
    return { ...window.benchTimes, bytesShown: bytes(window.benchTimes.shown), bytes: bytes(Infinity) };
  });
}

// A first visit and a second one, in a fresh browser context, throttled.
async function visits(chromium, url) {
  const context = await chromium.browser.newContext();
  const page = await context.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.addInitScript(watchForThePrompt, prompt);
  const devtools = await context.newCDPSession(page);
  await devtools.send('Network.enable');
  await devtools.send('Network.emulateNetworkConditions', slow4g);
  await devtools.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  const first = await open(page, url);
  const second = await open(page, url);
  await context.close();
  return { first, second };
}

const chromium = await startBrowser();
const pages = { blank: address('blank'), page: address('page'), hashed: address('hashed') };
const times = Object.fromEntries(Object.keys(pages).map((name) => [name, []]));
try {
  for (let i = 0; i < runs; ++i) {
    for (const [name, url] of Object.entries(pages)) times[name].push(await visits(chromium, url));
  }
} finally {
  await chromium.close();
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const blank = { first: median(times.blank.map((t) => t.first.shown)), second: median(times.blank.map((t) => t.second.shown)) };
console.log(`\nslow 4G, CPU 4x slower, medians of ${runs} interleaved runs; a blank page from the same server: `
  + `${ms(blank.first)} (first visit), ${ms(blank.second)} (second)`);
for (const name of ['page', 'hashed']) {
  for (const visit of ['first', 'second']) {
    const of = (key) => median(times[name].map((t) => t[visit][key]));
    console.log(`${name.padEnd(7)} ${visit.padEnd(7)} prompt shown ${ms(of('shown'))} (${(of('shown') / blank[visit]).toFixed(2)}x), `
      + `program ready ${ms(of('ready'))} (${(of('ready') / blank[visit]).toFixed(2)}x); `
      + `${kb(of('bytesShown'))} before the prompt, ${kb(of('bytes'))} in all`);
  }
}

// ---------------------------------------------------------------- idling

// The CPU time of the processes this one started, the browser's (clock
// ticks), from /proc.
function browserTicks() {
  const children = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone
    }
  }
  let sum = 0;
  for (const queue = [...(children.get(process.pid) ?? [])]; queue.length > 0;) {
    const next = queue.pop();
    sum += ticks.get(next) ?? 0;
    queue.push(...(children.get(next) ?? []));
  }
  return sum;
}

// The share of one core the whole browser uses over `seconds` with `url`
// open and focused, once it has settled (the cursor has stopped blinking).
async function idling(url, seconds) {
  const browser = await startBrowser();
  try {
    const page = await browser.browser.newPage();
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('page') || Number(document.getElementById('page').dataset.waits) > 0);
    await new Promise((resolve) => setTimeout(resolve, 8000));
    const before = browserTicks();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    return (browserTicks() - before) / 100 / seconds;
  } finally {
    await browser.close();
  }
}

const cpu = { blank: [], page: [] };
for (let i = 0; i < 3; ++i) {
  cpu.blank.push(await idling(pages.blank, 10));
  cpu.page.push(await idling(pages.page, 10));
}
const percent = (share) => `${(share * 100).toFixed(2)}%`;
console.log(`\nat a line wait, the whole browser uses ${percent(median(cpu.page))} of a core (a blank page ${percent(median(cpu.blank))}; `
  + `medians of 3 interleaved runs of 10 s, unthrottled)`);

await server.close();
rmSync(served, { recursive: true });
