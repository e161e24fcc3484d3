// The keyboard on the page as a visitor meets it: during a run the browser's
// own keys reach the program as on a terminal, and Ctrl+Shift+X leaves the
// terminal with the run going on; with no run the browser has its keys;
// text that comes with no key arrives, and a line ends however a soft
// keyboard ends it; Alt+Backspace erases a word, and Ctrl-C copies a
// selection.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as words from '../words.mjs';
import {
  assertSameScreens, keysTyping, lineEndsOfSoftKeyboards, playInBrowser, playOnLinux, programState, root, screenText,
  untilWaitingAfter, useBrowser,
} from './harness.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));
const afterTheCountry = typical.slice(typical.indexOf('Enter') + 1);
const afterThePrice = afterTheCountry.slice(afterTheCountry.indexOf('Enter') + 1);

const focused = (page) => page.evaluate(() => {
  const element = document.activeElement;
  return element?.classList.contains('xterm-helper-textarea') ? 'terminal' : element?.id || element?.tagName;
});

describe('in a window, where the browser acts on its own keys', () => {
  const browser = useBrowser({ inWindow: true });

  test('Shift+Tab and F5 at key waits are keys: the focus and the page stay, and F5 last gives exit status 0', async () => {
    const page = await browser.openPage();
    await page.evaluate(() => { window.notReloaded = true; });
    // The typical session up to its third key wait, then Shift+Tab and F5.
    const played = typical.slice(0, -2);
    const web = await playInBrowser(page, played);
    for (const key of ['shift+Tab', 'F5']) {
      assert.equal((await programState(page)).program, 'key');
      web.keyWaitScreens.push(await screenText(page));
      const { waits } = await programState(page);
      browser.display.pressKeys(key);
      await untilWaitingAfter(page, waits);
      assert.ok(await page.evaluate(() => window.notReloaded), `${key} reloaded the page`);
      if ((await programState(page)).program !== 'ended')  // the page then offers to run again
        assert.equal(await focused(page), 'terminal', `${key} took the focus from the terminal`);
    }
    const end = await programState(page);
    assert.equal(end.program, 'ended');
    const linux = playOnLinux([...played, 'Shift+Tab', 'F5']);
    assertSameScreens({ ...web, status: Number(end.status), finalScreen: await screenText(page) }, linux, 0);
    await page.close();
  });

  test('with no run going the browser has its keys: Tab and Shift+Tab move between the terminal and the button, F5 reloads', async () => {
    const page = await browser.openPage();
    const failing = [...keysTyping('Италия\nдорого\n'), 'k', 'k', 'k', 'q'];
    assert.equal((await playInBrowser(page, failing)).status, 113);
    assert.equal(await focused(page), 'again', 'the page offers to run again');
    for (const [key, to] of [['shift+Tab', 'terminal'], ['Tab', 'again'], ['shift+Tab', 'terminal'], ['Tab', 'again'],
      ['shift+Tab', 'terminal']]) {
      browser.display.pressKeys(key);
      await page.waitForFunction((where) => {
        const element = document.activeElement;
        return (element?.classList.contains('xterm-helper-textarea') ? 'terminal' : element?.id) === where;
      }, to, { timeout: 5000 }).catch(() => {});
      assert.equal(await focused(page), to, `${key} from the ${to === 'again' ? 'terminal' : 'button'}`);
    }
    await page.evaluate(() => { window.notReloaded = true; });
    const reloaded = page.waitForEvent('load');
    browser.display.pressKeys('F5');
    await reloaded;
    assert.equal(await page.evaluate(() => window.notReloaded), undefined, 'F5 reloaded the page');
    await untilWaitingAfter(page, 0);
    await page.close();
  });

  test('during a run Ctrl+Shift+X leaves the terminal without a key for the program, Shift+Tab comes back, and the run goes on', async () => {
    const page = await browser.openPage();
    const keys = [...keysTyping('Ита'), 'leave', ...keysTyping('лия\n'), ...afterTheCountry];
    const web = await playInBrowser(page, keysTyping('Ита'));
    await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    browser.display.pressKeys('ctrl+shift+x');
    await page.waitForFunction(() => document.activeElement?.id === 'status', null, { timeout: 5000 }).catch(() => {});
    assert.equal(await focused(page), 'status', 'the focus left the terminal for the line below it');
    assert.equal(await page.$eval('#status', (e) => e.textContent), words.lineWait);
    browser.display.pressKeys('shift+Tab');
    await page.waitForFunction(() => document.activeElement?.classList.contains('xterm-helper-textarea'));
    const rest = await playInBrowser(page, keys.slice(4));
    web.keyWaitScreens.push(...rest.keyWaitScreens);
    assertSameScreens({ ...rest, keyWaitScreens: web.keyWaitScreens }, playOnLinux(keys.filter((key) => key !== 'leave')), 113);
    await page.close();
  });
});

describe('headless', () => {
  const browser = useBrowser();

  test('text that comes with no key, a composition and a soft keyboard\'s Backspace arrive as typed', async () => {
    for (const text of [[{ inserted: 'Италия' }], [{ composed: 'Италия' }],
      [{ inserted: 'Итали' }, { inserted: 'ю' }, { softBackspace: true }, { inserted: 'я' }]]) {
      const page = await browser.openPage();
      const keys = [...text, 'Enter', ...afterTheCountry];
      const web = await playInBrowser(page, keys);
      assertSameScreens(web, playOnLinux(keys), 113);
      assert.match(web.keyWaitScreens[0], /^Италия\n - Да, например, Италия\.$/m);
      await page.close();
    }
  });

  test('every way a soft keyboard, dictation or an input method ends a line ends it, once', async () => {
    for (const lineEnd of lineEndsOfSoftKeyboards) {
      const page = await browser.openPage();
      const keys = [{ inserted: 'Италия' }, { lineEnd }, { inserted: '350' }, { lineEnd }, ...afterThePrice];
      const web = await playInBrowser(page, keys);
      try {
        assertSameScreens(web, playOnLinux(keys), 113);
      } catch (error) {
        error.message = `${lineEnd}: ${error.message}`;
        throw error;
      }
      await page.close();
    }
    // An input method's last letter and Enter, in one burst.
    const page = await browser.openPage();
    const keys = [{ inserted: 'Итали' }, { letterAndEnter: 'я' }, { inserted: '35' }, { letterAndEnter: '0' }, ...afterThePrice];
    assertSameScreens(await playInBrowser(page, keys), playOnLinux(keys), 113);
    await page.close();
  });

  test('Alt+Backspace erases the last word of the line', async () => {
    const page = await browser.openPage();
    const keys = [...keysTyping('Италия Франция'), 'Alt+Backspace', 'Backspace', 'Enter', ...afterTheCountry];
    const web = await playInBrowser(page, keys);
    assertSameScreens(web, playOnLinux(keys), 113);
    assert.match(web.keyWaitScreens[0], /^Италия\n - Да, например, Италия\.$/m);
    await page.close();
  });

  test('with a selection, Ctrl-C, Ctrl-Shift-C and the context menu copy it and the run goes on; without one, Ctrl-Shift-C does nothing', async () => {
    const prompt = 'Пожалуйста, введите название любой страны:';
    for (const copyKey of ['Control+C', 'Control+Shift+C', 'the context menu']) {
      const context = await browser.browser.newContext();
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      const page = await browser.openPage(undefined, context);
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
      assertSameScreens(web, playOnLinux(typical), 113);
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
