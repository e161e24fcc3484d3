// The page in headless Chromium, played as a person plays it with real key
// events: the screens at every key wait and at the end must be those of
// the native program on a Linux terminal for the same keys.
//
// Needs the page (build-web/page), the native program and its player
// (build/agent, build/tests/pty_screens); AGENT_SCREENSHOT names where the
// table's screenshot goes (build-web/table.png unless told).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';

import {
  assertFrameHasNoGaps, assertSameScreens, keysTyping, playInBrowser, playOnLinux, programState, root, screenText,
  screenshotOfTheCells, untilWaitingAfter, useBrowser,
} from './harness.mjs';

const screenshotPath = process.env.AGENT_SCREENSHOT ?? join(root, 'build-web/table.png');
const typicalText = readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8');
const typical = keysTyping(typicalText);

// The typical session after its country and price lines.
function typicalAfterThePrice() {
  let enters = 0;
  return typical.slice(typical.findIndex((key) => key === 'Enter' && ++enters === 2) + 1);
}

const browser = useBrowser({ pagePerTest: true });

async function statusLine() {
  return browser.page.$eval('#status', (e) => e.textContent);
}

test('the typical session typed key by key shows the Linux screens and ends with exit status 113', async () => {
  const linux = playOnLinux(typical);
  const web = await playInBrowser(browser.page, typical, {
    atKeyWait: async (n) => {
      if (n !== 2) return;  // the table
      const shot = await screenshotOfTheCells(browser.page);
      mkdirSync(dirname(screenshotPath), { recursive: true });
      writeFileSync(screenshotPath, shot);
      assertFrameHasNoGaps(shot, await screenText(browser.page));
    },
  });
  assertSameScreens(web, linux, 113);
  assert.equal(linux.keyWaitScreens.length, 4);
  assert.match(await statusLine(), /кодом выхода 113 — это код последней нажатой клавиши: «q»/);
  assert.equal(await browser.page.$$eval('.xterm-accessibility-tree > div', (r) => r.length), 25);
  // The screen reader's copy of the screen follows, a moment later.
  await browser.page.waitForFunction(() => document.querySelector('.xterm-accessibility-tree').textContent
    .includes('В 6-ой строке элементов нет.'));
});

test('a pasted session is typed ahead and plays to its end', async () => {
  const pasted = [{ paste: typicalText }];
  assertSameScreens(await playInBrowser(browser.page, pasted), playOnLinux(pasted), 113);
});

test('Backspace and Ctrl-U edit the country line', async () => {
  const keys = [...keysTyping('Франция'), 'Control+U', ...keysTyping('Итакк'), 'Backspace', 'Backspace',
    ...keysTyping('лия\n35'), 'Backspace', ...keysTyping('50\n'), ...typicalAfterThePrice()];
  const web = await playInBrowser(browser.page, keys);
  assertSameScreens(web, playOnLinux(keys), 113);
  assert.match(web.keyWaitScreens[0], /^Италия\n - Да, например, Италия\.$/m);
});

test('an arrow and Esc are keys at key waits, and an arrow as the last key gives exit status 0', async () => {
  const first = typical.indexOf('k');
  const keys = [...typical.slice(0, first), 'ArrowUp', ...typical.slice(first + 1, -3), 'k', 'Escape', 'ArrowDown'];
  const web = await playInBrowser(browser.page, keys);
  assertSameScreens(web, playOnLinux(keys), 0);
  assert.match(web.keyWaitScreens[1], /Сумма элементов массива = 820/, 'the arrow ended the first key wait');
  assert.equal(web.keyWaitScreens.length, 4, 'Esc ended the third');
});

test('Ctrl-C ends the run, in a line and at a key wait', async () => {
  const cases = [
    [...keysTyping('Италия\n35'), 'Control+C'],
    [...keysTyping('Италия\n350\n'), 'Control+C'],
    [...keysTyping('Италия\n350\nk1 2'), 'Control+C'],  // after the screen was cleared
  ];
  for (const keys of cases) {
    await browser.page.goto(browser.url);
    const web = await playInBrowser(browser.page, keys);
    assertSameScreens(web, playOnLinux(keys), 130);
    assert.match(await statusLine(), /прервана клавишами Ctrl-C \(код выхода 130\)/);
  }
  assert.equal(await screenText(browser.page), '\nМассив M:\n\n1 2^C\n', 'only what came after the screen clear');
});

test('run again starts the program afresh', async () => {
  // A first run whose price read fails, which fails every later read.
  const failing = [...keysTyping('Италия\nдорого\n'), 'k', 'k', 'k', 'q'];
  assertSameScreens(await playInBrowser(browser.page, failing), playOnLinux(failing), 113);
  const { waits } = await programState(browser.page);
  await browser.page.click('#again');
  await untilWaitingAfter(browser.page, waits);
  assert.match(await screenText(browser.page), /^\n\n - Здравствуйте, у Вас есть горячие туры\?\n\nПожалуйста, введите название любой страны:\n$/);
  assertSameScreens(await playInBrowser(browser.page, typical), playOnLinux(typical), 113);
});
