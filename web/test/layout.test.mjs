// The terminal on narrow screens and zoomed pages: every column can be seen
// or scrolled to, the font is fitted to the width down to a readable size,
// and the table's frame joins at every zoom.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  assertFrameHasNoGaps, keysTyping, playInBrowser, root, screenText, screenshotOfTheCells, startBrowser,
  untilWaitingAfter,
} from './harness.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));
const window = { width: 1100, height: 800 };

// A zoomed page is a window of fewer CSS pixels, each of more device pixels.
async function openZoomed(zoom, { width, height } = window, device = {}) {
  const chromium = await startBrowser({ scale: zoom });
  const context = await chromium.browser.newContext({
    viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) }, deviceScaleFactor: zoom, ...device,
  });
  const page = await context.newPage();
  await page.goto(chromium.url);
  await untilWaitingAfter(page, 0);
  return { chromium, page };
}

// Scrolls everything that scrolls to its start (or end), and tells whether
// the middle of the first (last) column of the terminal's row is then what
// is seen at that point of the window.
function columnSeen(page, column, row) {
  return page.evaluate(({ column, row }) => {
    const screen = document.querySelector('.xterm-screen');
    screen.scrollIntoView({ block: 'center', inline: 'nearest' });
    const toEnd = column > 0;
    for (let e = screen.parentElement; e; e = e.parentElement) e.scrollLeft = toEnd ? e.scrollWidth : 0;
    window.scrollTo(toEnd ? document.documentElement.scrollWidth : 0, window.scrollY);
    const box = screen.getBoundingClientRect();
    const x = box.left + (column + 0.5) * (box.width / 80);
    const y = box.top + (row + 0.5) * (box.height / 25);
    const seen = document.elementFromPoint(x, y);
    return Boolean(seen && screen.contains(seen)) && x >= 0 && x < window.innerWidth;
  }, { column, row });
}

test('on a phone and at zoom 200% every column of the first screen is seen or scrolled to, in a readable font', async () => {
  const cases = [
    // The least width of a cell: a 10-pixel font where 80 columns of the
    // usual 16 pixels do not fit.
    { name: 'a phone 375 x 667 with touch', zoom: 2, size: { width: 750, height: 1334 }, device: { isMobile: true, hasTouch: true },
      cell: 5.9 },
    { name: 'zoom 200%', zoom: 2, cell: 5.9 },
    { name: 'zoom 100%', zoom: 1, cell: 9 },
  ];
  for (const { name, zoom, size, device, cell } of cases) {
    const { chromium, page } = await openZoomed(zoom, size, device);
    try {
      assert.match(await screenText(page), /Пожалуйста, введите название любой страны:/);
      assert.ok(await columnSeen(page, 0, 4), `${name}: the first column`);
      assert.ok(await columnSeen(page, 79, 4), `${name}: the last column`);
      const cellWidth = await page.evaluate(() => document.querySelector('.xterm-screen').getBoundingClientRect().width / 80);
      assert.ok(cellWidth >= cell, `${name}: cells of ${cellWidth} CSS pixels, a font too small`);
    } finally {
      await chromium.close();
    }
  }
});

test('the table\'s frame joins at zoom 100%, 125%, 150% and 200%', async () => {
  for (const zoom of [1, 1.25, 1.5, 2]) {
    const { chromium, page } = await openZoomed(zoom);
    try {
      await playInBrowser(page, typical, {
        atKeyWait: async (n) => {
          if (n === 2) assertFrameHasNoGaps(await screenshotOfTheCells(page), await screenText(page));
        },
      });
    } catch (error) {
      error.message = `at zoom ${zoom * 100}%: ${error.message}`;
      throw error;
    } finally {
      await chromium.close();
    }
  }
});
