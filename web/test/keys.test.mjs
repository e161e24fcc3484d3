// The keyboard on the page as a visitor meets it: the browser's own keys
// reach the program as on a terminal, text that comes with no key arrives,
// Alt+Backspace erases a word, and Ctrl-C copies a selection.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  keysTyping, playInBrowser, playOnLinux, programState, root, screenText, startBrowser, startDisplay, untilWaitingAfter,
} from './harness.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));
const country = keysTyping('Италия\n');
const afterTheCountry = typical.slice(country.length);

function assertSameEnd(web, linux, status) {
  assert.equal(linux.status, status, 'the native program');
  assert.equal(web.status, status);
  assert.deepEqual(web.keyWaitScreens, linux.keyWaitScreens);
  assert.equal(web.finalScreen, linux.finalScreen);
}

const focusInTerminal = (page) => page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea'));

describe('in a window, where the browser acts on its own keys', () => {
  let display;
  let chromium;
  before(async () => {
    display = await startDisplay();
    chromium = await startBrowser({ display: display.display });
  });
  after(async () => {
    await chromium?.close();
    display?.close();
  });

  test('Shift+Tab and F5 at key waits are keys: the focus and the page stay, and F5 last gives exit status 0', async () => {
    const page = await chromium.browser.newPage();
    await page.goto(chromium.url);
    await page.evaluate(() => { window.notReloaded = true; });
    // The typical session up to its third key wait, then Shift+Tab and F5.
    const played = typical.slice(0, -2);
    const web = await playInBrowser(page, played);
    for (const key of ['shift+Tab', 'F5']) {
      assert.equal((await programState(page)).program, 'key');
      web.keyWaitScreens.push(await screenText(page));
      const { waits } = await programState(page);
      display.pressKeys(key);
      await untilWaitingAfter(page, waits);
      assert.ok(await page.evaluate(() => window.notReloaded), `${key} reloaded the page`);
      if ((await programState(page)).program !== 'ended')  // the page then offers to run again
        assert.ok(await focusInTerminal(page), `${key} took the focus from the terminal`);
    }
    const end = await programState(page);
    assert.equal(end.program, 'ended');
    const linux = playOnLinux([...played, 'Shift+Tab', 'F5']);
    assertSameEnd({ ...web, status: Number(end.status), finalScreen: await screenText(page) }, linux, 0);
    await page.close();
  });
});

describe('headless', () => {
  let chromium;
  before(async () => {
    chromium = await startBrowser();
  });
  after(async () => {
    await chromium?.close();
  });

  test('text that comes with no key, and a composition, arrive as typed', async () => {
    for (const text of [{ inserted: 'Италия' }, { composed: 'Италия' }]) {
      const page = await chromium.browser.newPage();
      await page.goto(chromium.url);
      const keys = [text, 'Enter', ...afterTheCountry];
      const web = await playInBrowser(page, keys);
      assertSameEnd(web, playOnLinux(keys), 113);
      assert.match(web.keyWaitScreens[0], /^Италия\n - Да, например, Италия\.$/m);
      await page.close();
    }
  });

  test('Alt+Backspace erases the last word of the line', async () => {
    const page = await chromium.browser.newPage();
    await page.goto(chromium.url);
    const keys = [...keysTyping('Италия Франция'), 'Alt+Backspace', 'Backspace', 'Enter', ...afterTheCountry];
    const web = await playInBrowser(page, keys);
    assertSameEnd(web, playOnLinux(keys), 113);
    assert.match(web.keyWaitScreens[0], /^Италия\n - Да, например, Италия\.$/m);
    await page.close();
  });

  test('with a selection, Ctrl-C, Ctrl-Shift-C and the context menu copy it and the run goes on; without one, Ctrl-Shift-C does nothing', async () => {
    const prompt = 'Пожалуйста, введите название любой страны:';
    for (const copyKey of ['Control+C', 'Control+Shift+C', 'the context menu']) {
      const context = await chromium.browser.newContext();
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      const page = await context.newPage();
      await page.goto(chromium.url);
      await untilWaitingAfter(page, 0);
      const waiting = await programState(page);
      await page.evaluate(() => navigator.clipboard.writeText(''));
      await page.keyboard.press('Control+Shift+C');
      await selectWithTheMouse(page, 4, 0, prompt.length - 1);
      if (copyKey === 'the context menu') await copyByTheContextMenu(page, 4, 10);
      else await page.keyboard.press(copyKey);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), prompt, copyKey);
      assert.deepEqual(await programState(page), waiting, 'nothing was typed');
      const web = await playInBrowser(page, typical);
      assertSameEnd(web, playOnLinux(typical), 113);
      await context.close();
    }
  });
});

// Drags the mouse over `row` from column `first` to column `last`.
async function selectWithTheMouse(page, row, first, last) {
  const box = await page.locator('.xterm-screen').boundingBox();
  const cell = { width: box.width / 80, height: box.height / 25 };
  const y = box.y + (row + 0.5) * cell.height;
  await page.mouse.move(box.x + (first + 0.2) * cell.width, y);
  await page.mouse.down();
  await page.mouse.move(box.x + (last + 0.8) * cell.width, y, { steps: 5 });
  await page.mouse.up();
}

// A right click on a cell, then the menu's Copy: the browser's copy command
// on what the click left selected.
async function copyByTheContextMenu(page, row, column) {
  const box = await page.locator('.xterm-screen').boundingBox();
  await page.mouse.click(box.x + (column + 0.5) * (box.width / 80), box.y + (row + 0.5) * (box.height / 25), { button: 'right' });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', commands: ['copy'] });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp' });
  await cdp.detach();
}
