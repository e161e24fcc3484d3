// The terminal on narrow screens and zoomed pages: every column can be seen
// or scrolled to, the font is fitted to the room down to a readable size and
// grows back whenever the window, the zoom or the orientation gives more,
// with no stray scroll bar; the focused prompt is in view; nothing shifts
// while the page opens; and the table's frame joins at every zoom.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import {
  assertFrameHasNoGaps, keysTyping, playInBrowser, root, screenText, screenshotOfTheCells, startBrowser,
  untilSettled, untilWaitingAfter, useBrowser,
} from './harness.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));
const window = { width: 1100, height: 800 };

// A zoomed page is a window of fewer CSS pixels, each of more device pixels.
async function openZoomed(zoom, { width, height } = window, device = {}) {
  const chromium = await startBrowser({ scale: zoom });
  return { chromium, page: await openIn(chromium, zoom, { width, height }, device) };
}

async function openIn(chromium, zoom, { width, height }, device = {}, prepare = undefined) {
  const context = await chromium.browser.newContext({
    viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) }, deviceScaleFactor: zoom, ...device,
  });
  const page = await context.newPage();
  await prepare?.(page);
  await page.goto(chromium.url);
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  return page;
}

// The font size the terminal is drawn at, from its cells, and the one the
// room gives: the largest up to 16 at which 80 columns of 0.60205 em and the
// box's padding fit main's content box, but not below 10.
async function fontSizes(page) {
  return page.evaluate(() => {
    const room = document.querySelector('main').clientWidth - 16;
    return { drawn: window.agentPage.fontSize(), fitting: Math.min(16, Math.max(10, Math.floor((room - 12) / 48.1640625))) };
  });
}

// Until the terminal is drawn at `size`, or some seconds have passed.
const untilDrawnAt = (page, size) => page.waitForFunction((wanted) => window.agentPage.fontSize() === wanted, size,
  { timeout: 5000 }).catch(() => {});

// Nothing beside the terminal scrolls but sideways where 80 columns do not fit.
async function assertNoStrayScrolling(page, what) {
  const scrolls = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    return { down: screen.scrollHeight - screen.clientHeight, across: screen.scrollWidth - screen.clientWidth,
      page: document.documentElement.scrollWidth - document.documentElement.clientWidth };
  });
  assert.equal(scrolls.down, 0, `${what}: the terminal's room scrolls down`);
  assert.equal(scrolls.page, 0, `${what}: the page scrolls sideways`);
  return scrolls;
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

test('the font fits the room again after a narrower window, a turned phone and a narrower zoom, and no scroll bar is left', async () => {
  const chromium = await startBrowser({ scale: 2 });
  try {
    const phone = await openIn(chromium, 2, { width: 720, height: 1600 }, { isMobile: true, hasTouch: true });
    const cases = [
      ['a phone held upright', null, 10],
      ['the phone turned', { width: 800, height: 360 }, 16],
      ['the phone upright again', { width: 360, height: 800 }, 10],
      ['a window', { width: 1100, height: 700 }, 16],
      ['the window narrowed', { width: 600, height: 700 }, 11],
      ['the window widened again', { width: 1000, height: 700 }, 16],
    ];
    for (const [what, viewport, size] of cases) {
      if (viewport) await phone.setViewportSize(viewport);
      await untilDrawnAt(phone, size);
      const sizes = await fontSizes(phone);
      assert.deepEqual(sizes, { drawn: size, fitting: size }, what);
      const { across } = await assertNoStrayScrolling(phone, what);
      assert.equal(across > 0, size === 10 && viewport?.width !== 800, `${what}: the room scrolls sideways only where 80 columns do not fit`);
    }
  } finally {
    await chromium.close();
  }
});

test('at 400% zoom the focused prompt is in view when the page opens', async () => {
  const { chromium, page } = await openZoomed(4);
  try {
    const cursor = await page.evaluate(() => {
      const box = document.querySelector('.xterm-screen').getBoundingClientRect();
      const x = box.left + 0.5 * (box.width / 80);
      const y = box.top + 5.5 * (box.height / 25);
      return { x, y, width: innerWidth, height: innerHeight, focused: document.activeElement?.className };
    });
    assert.match(cursor.focused, /xterm-helper-textarea/);
    assert.ok(cursor.x >= 0 && cursor.x < cursor.width && cursor.y >= 0 && cursor.y < cursor.height,
      `the cursor's cell at ${cursor.x}, ${cursor.y} in a window of ${cursor.width} x ${cursor.height}`);
  } finally {
    await chromium.close();
  }
});

test('nothing shifts while the page opens, at a phone\'s size and a desktop\'s, load after load', async () => {
  const sizes = [
    { name: 'a phone 375 x 667', zoom: 2, size: { width: 750, height: 1334 }, device: { isMobile: true, hasTouch: true } },
    { name: 'a desktop 1280 x 800', zoom: 1, size: { width: 1280, height: 800 } },
  ];
  const loads = 4;
  for (const { name, zoom, size, device } of sizes) {
    const chromium = await startBrowser({ scale: zoom });
    try {
      for (let load = 1; load <= loads; ++load) {
        const page = await openIn(chromium, zoom, size, device, (opening) => opening.addInitScript(() => {
          window.layoutShift = 0;
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
          }).observe({ type: 'layout-shift', buffered: true });
        }));
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
        const shift = await page.evaluate(() => window.layoutShift);
        assert.ok(shift < 0.01, `${name}, load ${load}: a cumulative layout shift of ${shift}`);
        await page.context().close();
      }
    } finally {
      await chromium.close();
    }
  }
});

describe('in a window, where the browser zooms with its own keys', () => {
  const browser = useBrowser({ inWindow: true });

  test('Ctrl+plus makes the font fit a zoomed page, and Ctrl+0 gives it back its usual size', async () => {
    const page = await browser.openPage();
    await untilWaitingAfter(page, 0);
    await untilSettled(page);
    assert.equal((await fontSizes(page)).drawn, 16);
    const zoomed = async (keys, size) => {
      browser.display.pressKeys(...keys);
      await untilDrawnAt(page, size);
      return fontSizes(page);
    };
    const smaller = await zoomed(Array(5).fill('ctrl+equal'), 12);
    assert.ok(smaller.drawn < 16 && smaller.drawn === smaller.fitting, `zoomed in: ${JSON.stringify(smaller)}`);
    assert.deepEqual(await zoomed(['ctrl+0'], 16), { drawn: 16, fitting: 16 }, 'the zoom put back');
    await assertNoStrayScrolling(page, 'the zoom put back');
    await page.close();
  });
});
