// The page's start: each part that fails to load is named in one sentence,
// with its cause in the console, and a retry loads it once it is back; a
// page opened as a file says how to serve it; the page works under its
// Content-Security-Policy; its live region speaks at every wait.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as words from '../words.mjs';
import {
  keysTyping, pageFolder, paste, playInBrowser, playOnLinux, programState, root, untilWaitingAfter, useBrowser,
} from './harness.mjs';

const typicalText = readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8');
const typical = keysTyping(typicalText);
const greeting = '- Здравствуйте, у Вас есть горячие туры?\n\nПожалуйста, введите название любой страны:';

const browser = useBrowser();

const untilProgram = (page, states) => page.waitForFunction((wanted) => wanted.includes(document.getElementById('page').dataset.program),
  states, { polling: 'raf' });
const statusLine = (page) => page.$eval('#status', (e) => e.textContent);
const spoken = (page) => page.$eval('#spoken', (e) => e.textContent);

test('each part that does not load is named, its cause is in the console, and a retry loads it once it is back', async () => {
  const failures = [
    { file: 'xterm.mjs', says: words.failedParts.widget },
    { file: 'dejavu-mono.woff2', says: words.failedParts.font },
    { file: 'agent.js', says: words.failedParts.loader },
    { file: 'agent.wasm', says: words.failedParts.program },
    { file: 'agent.wasm', says: words.failedParts.program, body: '' },  // there, and empty
    { file: 'page.js', says: 'Не загрузился сценарий страницы (файл page.js или его модули).' },
  ];
  for (const { file, says, body } of failures) {
    const errors = [];
    const missing = new RegExp(`/${file.replace('.', '\\.')}(\\?|$)`);
    const page = await browser.openPage(async (opening) => {
      opening.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
      await opening.route(missing, (route) => (body === undefined ? route.fulfill({ status: 404 })
        : route.fulfill({ status: 200, contentType: 'application/wasm', body })));
    });
    await untilProgram(page, ['failed']);
    assert.equal(await statusLine(page), says, file);
    assert.ok(errors.length > 0, `${file}: the cause is in the console`);
    await page.unroute(missing);
    await page.click('#retry');
    await untilWaitingAfter(page, 0);
    assert.equal(await spoken(page), greeting, `${file}: the program runs after the retry`);
    await page.close();
  }
});

test('a page opened as a file says how to serve it', async () => {
  const page = await browser.browser.newPage();
  await page.goto(`file://${join(pageFolder, 'index.html')}`);
  await untilProgram(page, ['failed']);
  assert.match(await statusLine(page), /^Страница открыта как файл.*node web\/serve\.mjs build-web\/page 8000.*http:\/\/127\.0\.0\.1:8000\/\.$/);
  await page.close();
});

test('the page plays a session under its Content-Security-Policy, which allows no inline script and no eval', async () => {
  const page = await browser.openPage((opening) => opening.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective}: ${e.blockedURI}`));
  }));
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (e) => e.content);
  for (const directive of ['script-src', 'style-src']) {
    const sources = policy.split(';').map((d) => d.trim().split(/\s+/)).find(([name]) => name === directive);
    assert.ok(sources, `the policy has ${directive}`);
    assert.ok(!sources.includes("'unsafe-inline'") && !sources.includes("'unsafe-eval'"), `${directive}: ${sources.join(' ')}`);
  }
  const web = await playInBrowser(page, typical);
  const linux = playOnLinux(typical);
  assert.equal(web.status, 113);
  assert.deepEqual(web.keyWaitScreens, linux.keyWaitScreens);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  // The terminal's font is the page's own, not a fallback.
  assert.ok(await page.evaluate(() => document.fonts.check('16px "DejaVu Mono"', 'Ж') &&
    [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'DejaVu Mono' && face.status === 'loaded')));
  await page.close();
});

test('the live region holds each prompt when the program waits, the verdict at a key wait, and starts afresh with each run', async () => {
  const page = await browser.openPage();
  await untilWaitingAfter(page, 0);
  assert.equal(await spoken(page), greeting);
  assert.equal(await page.$eval('#spoken', (e) => e.getAttribute('aria-live')), 'polite');
  const heard = [];
  await playInBrowser(page, keysTyping('Италия\n350\nk'), {
    atKeyWait: async () => heard.push(await spoken(page)),
  });
  assert.deepEqual(heard, ['350 - это дорого для такой крохотной поездки!']);
  // A pasted session, then a run again.
  await page.goto(browser.url);
  await untilWaitingAfter(page, 0);
  await paste(page, typicalText);
  await untilProgram(page, ['ended']);
  const { waits } = await programState(page);
  await page.click('#again');
  await untilWaitingAfter(page, waits);
  assert.equal(await spoken(page), greeting);
  await page.close();
});
