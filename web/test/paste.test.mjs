// Pastes of megabytes on the page in headless Chromium, far more than the
// terminal driver holds: each plays to the native program's result on a
// Linux terminal, and the page's memory stays bounded across it, both the
// program's heap and the page's own objects.
//
// Needs what browser.test.mjs needs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  assertSameScreens, keysTyping, playInBrowser, playOnLinux, root, untilSettled, untilWaitingAfter, useBrowser,
} from './harness.mjs';

const mebibyte = 1 << 20;
const typicalText = readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8');

// The program's memory, kept as each instance of it is made.
let devtools;
const browser = useBrowser({
  pagePerTest: true,
  async prepare(page) {
    await page.addInitScript(() => {
      const instantiate = WebAssembly.instantiate;
      window.programMemories = [];
      WebAssembly.instantiate = async (...args) => {
        const result = await instantiate.apply(WebAssembly, args);
        const instance = result instanceof WebAssembly.Instance ? result : result.instance;
        window.programMemories.push(Object.values(instance.exports).find((e) => e instanceof WebAssembly.Memory));
        return result;
      };
    });
    devtools = await page.context().newCDPSession(page);
  },
});

// The bytes of the running program's heap, and of the page's objects that
// are still in use.
async function memory() {
  await devtools.send('HeapProfiler.collectGarbage');
  const { usedSize } = await devtools.send('Runtime.getHeapUsage');
  const heap = await browser.page.evaluate(() => window.programMemories.at(-1).buffer.byteLength);
  return { heap, objects: usedSize };
}

// Plays `keys` from the first prompt on, with the memory before and after
// (in the test's report). The page is measured once it has settled, with
// all it keeps loaded: the renderer, the font, the program's own screen.
async function playMeasured(t, keys) {
  const { page } = browser;
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  const before = await memory();
  const played = await playInBrowser(page, keys);
  played.statusLine = await page.$eval('#status', (e) => e.textContent);
  const afterwards = await memory();
  t.diagnostic(`program heap ${before.heap} -> ${afterwards.heap} bytes, page objects ${before.objects} -> ${afterwards.objects} bytes`);
  return { played, before, after: afterwards };
}

// Beyond what the screen and its scrollback of 1000 rows keep, the page
// holds nothing of what was pasted or shown.
const pageObjectsGrowth = 2 * mebibyte;

test('1 MiB of empty lines at the country prompt: the program heap does not grow', async (t) => {
  const keys = [{ paste: '\n'.repeat(mebibyte) }, ...keysTyping(typicalText.slice(typicalText.indexOf('\n') + 1))];
  const { played, before, after: afterwards } = await playMeasured(t, keys);
  assertSameScreens(played, playOnLinux(keys), 113);
  assert.equal(afterwards.heap, before.heap, 'every line went through the driver in the memory it had');
  assert.ok(afterwards.objects - before.objects < pageObjectsGrowth,
    `the page's objects grew from ${before.objects} to ${afterwards.objects} bytes`);
});

test('1 MiB of empty lines with the first key: the program heap grows by less than twice the paste', async (t) => {
  // The program's first key wait reads the whole paste ahead; a Linux
  // terminal keeps it until the program reads it. The array's first number
  // reads all its lines, as a session's paste is read: nothing is left over.
  const afterKey = typicalText.slice(typicalText.indexOf('\nk') + 2);
  const pasted = '\n'.repeat(mebibyte);
  const keys = [...keysTyping('Италия\n350\n'), { paste: `k${pasted}` }, ...keysTyping(afterKey)];
  const { played, before, after: afterwards } = await playMeasured(t, keys);
  assertSameScreens(played, playOnLinux(keys), 113);
  assert.match(played.finalScreen, /В 6-ой строке элементов нет\.\n$/);
  assert.ok(afterwards.heap - before.heap < 2 * pasted.length,
    `the program heap grew from ${before.heap} to ${afterwards.heap} bytes`);
  assert.ok(afterwards.objects - before.objects < pageObjectsGrowth,
    `the page's objects grew from ${before.objects} to ${afterwards.objects} bytes`);
});

test('a paste that goes on past a key wait beyond what the driver holds plays to the end', async (t) => {
  // The driver holds 4 KiB of typed lines: the rest of the paste is typed
  // once the key wait has begun, unechoed, and its lines still end.
  const rows = Array.from({ length: 40 }, (_, i) => `${i + 1}`).join('\n');
  const keys = [{ paste: `Рим\n350\nk${'\n'.repeat(5000)}${rows}\nkkq` }];
  const { played } = await playMeasured(t, keys);
  assertSameScreens(played, playOnLinux(keys), 113);
});
