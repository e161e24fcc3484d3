// A page that idles at a wait: the cursor blinks for a few seconds after a
// key or output, then the page draws no frame until the next; for a visitor
// who asks for less motion it never blinks.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keysTyping, playInBrowser, untilSettled, untilWaitingAfter, useBrowser } from './harness.mjs';

const browser = useBrowser();

// Each frame the page asks for, counted from the start.
const countingFrames = (page) => page.addInitScript(() => {
  window.frames = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    ++window.frames;
    return request(callback);
  };
});

// The frames the page asks for in the next `ms` milliseconds.
async function framesIn(page, ms) {
  const before = await page.evaluate(() => window.frames);
  await new Promise((resolve) => setTimeout(resolve, ms));
  return (await page.evaluate(() => window.frames)) - before;
}

const blinkingMs = 5000;

test('the cursor blinks for a while after a key, then the page draws nothing at the wait', async () => {
  const page = await browser.openPage(countingFrames);
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  assert.ok(await framesIn(page, 1500) > 0, 'the cursor blinks at first');
  await new Promise((resolve) => setTimeout(resolve, blinkingMs));
  assert.equal(await framesIn(page, 2000), 0, 'no frame once the cursor has stopped');
  await playInBrowser(page, keysTyping('И'));
  assert.ok(await framesIn(page, 1500) > 0, 'a key sets it blinking again');
  await new Promise((resolve) => setTimeout(resolve, blinkingMs));
  assert.equal(await framesIn(page, 2000), 0, 'and it stops again');
  await page.close();
});

test('for a visitor who asks for less motion the cursor never blinks', async () => {
  const page = await browser.openPage(async (opening) => {
    await opening.emulateMedia({ reducedMotion: 'reduce' });
    await countingFrames(opening);
  });
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  assert.equal(await framesIn(page, 2000), 0, 'no frame at the wait');
  await playInBrowser(page, keysTyping('И'));
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await framesIn(page, 2000), 0, 'nor after a key');
  await page.close();
});
