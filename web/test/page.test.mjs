// The page's start: its first screen is there before the program, and what
// is typed on it waits for the program; each part that fails to load is
// named in one sentence, with its cause in the console, and a retry (with
// the focus) loads it once it is back; a browser without WebAssembly is
// told so; a page opened as a file says how to serve it; the page works
// under its Content-Security-Policy, with either renderer and when WebGL's
// context is lost; leaving it asks first during a run; its live region
// speaks at every wait.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as words from '../words.mjs';
import {
  assertSameScreens, keysTyping, pageFolder, paste, playInBrowser, playOnLinux, programState, root, screenshotOfTheCells,
  untilSettled, untilWaitingAfter, useBrowser,
} from './harness.mjs';
import { readPng } from './png.mjs';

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
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'retry', `${file}: the retry has the focus`);
    await page.unroute(missing);
    await page.click('#retry');
    await untilWaitingAfter(page, 0);
    assert.equal(await spoken(page), greeting, `${file}: the program runs after the retry`);
    await page.close();
  }
});

test('a browser without WebAssembly is told so, not that a file did not load', async () => {
  const page = await browser.openPage((opening) => opening.addInitScript(() => { delete globalThis.WebAssembly; }));
  await untilProgram(page, ['failed']);
  assert.equal(await statusLine(page), words.noWebAssembly);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'status', 'the focus is on what it says');
  await page.close();
});

test('the first screen is on the page before agent.wasm has come, and what is typed there then reaches the program', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  let asked = false;
  const page = await browser.openPage((opening) => opening.route(/\/agent\.wasm$/, async (route) => {
    asked = true;
    await held;
    await route.continue();
  }));
  await page.waitForFunction(() => document.body.innerText.includes('Пожалуйста, введите название любой страны:'));
  assert.equal((await programState(page)).program, 'loading', 'the program has not come');
  assert.ok(asked, 'agent.wasm was asked for and is held back');
  // Typed at once, as a visitor who has read the prompt types.
  await page.keyboard.type('Италия');
  await page.keyboard.press('Enter');
  await page.keyboard.type('350');
  release();
  // As a terminal echoes what is typed ahead at once, then what the program says.
  const rest = typical.slice(typical.indexOf('Enter', typical.indexOf('Enter') + 1));
  const web = await playInBrowser(page, rest);
  assertSameScreens(web, playOnLinux([{ paste: 'Италия\n350' }, ...rest]), 113);
  await page.close();
});

test('what is typed on the first screen while the program waits and the terminal is still opening comes before what follows in the terminal', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const page = await browser.openPage((opening) => opening.route(/\/addon-webgl\.mjs$/, async (route) => {
    await held;
    await route.continue();
  }));
  await untilWaitingAfter(page, 0);
  assert.ok(await page.evaluate(() => document.getElementById('first-screen') !== null), 'the terminal is still opening');
  await page.keyboard.type('Ита');
  release();
  await page.waitForFunction(() => !document.getElementById('first-screen'), null, { polling: 'raf' });
  const rest = typical.slice(typical.indexOf('Enter') + 1);
  const web = await playInBrowser(page, [...keysTyping('лия'), 'Enter', ...rest]);
  assertSameScreens(web, playOnLinux([...keysTyping('Италия'), 'Enter', ...rest]), 113);
  await page.close();
});

test('leaving the page asks first while a run is going, and not once it has ended', async () => {
  const page = await browser.openPage();
  await playInBrowser(page, keysTyping('Ита'));
  const asked = page.waitForEvent('dialog', { timeout: 10_000 }).then(async (dialog) => {
    await dialog.dismiss();
    return dialog.type();
  }, () => 'nothing');
  page.reload().catch(() => {});  // the page stays
  assert.equal(await asked, 'beforeunload', 'the page asked');
  const rest = [...keysTyping('лия\nдорого\n'), 'k', 'k', 'k', 'q'];
  assert.equal((await playInBrowser(page, rest)).status, 113, 'the run went on');
  const dialogs = [];
  page.on('dialog', (dialog) => dialogs.push(dialog.type()));
  await page.reload();
  await untilWaitingAfter(page, 0);
  assert.deepEqual(dialogs, [], 'the ended page did not ask');
  await page.close();
});

test('a page opened as a file says how to serve it', async () => {
  const page = await browser.browser.newPage();
  await page.goto(`file://${join(pageFolder, 'index.html')}`);
  await untilProgram(page, ['failed']);
  assert.match(await statusLine(page), /^Страница открыта как файл.*node web\/serve\.mjs build-web\/page 8000.*http:\/\/127\.0\.0\.1:8000\/\.$/);
  await page.close();
});

// The policy's violations on the page, and the styles of the widget that
// it lets in by no hash, with the hash that would.
const watchingViolations = (page) => page.addInitScript(() => {
  window.violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective}: ${e.blockedURI}`));
});

async function violations(page) {
  return page.evaluate(async () => {
    const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
    const unknown = [];
    for (const style of document.querySelectorAll('.xterm style')) {
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(style.textContent));
      const hash = `'sha256-${btoa(String.fromCharCode(...new Uint8Array(digest)))}'`;
      if (!policy.includes(hash)) unknown.push(`${hash} for ${style.textContent.slice(0, 80)}`);
    }
    return [...window.violations, ...unknown];
  });
}

test('the page plays a session under its Content-Security-Policy, which allows no inline script and no eval', async () => {
  const page = await browser.openPage(watchingViolations);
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
  assert.deepEqual(await violations(page), []);
  // The terminal's font is the page's own, not a fallback.
  assert.ok(await page.evaluate(() => document.fonts.check('16px "DejaVu Mono"', 'Ж') &&
    [...document.fonts].some((face) => face.family.replace(/"/g, '') === 'DejaVu Mono' && face.status === 'loaded')));
  await page.close();
});

test('without WebGL the widget draws with its own renderer, at every font size the page gives it, within the policy', async () => {
  const page = await browser.openPage(async (opening) => {
    await watchingViolations(opening);
    await opening.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function withoutWebgl(type, ...rest) {
        return type === 'webgl2' || type === 'webgl' ? null : getContext.call(this, type, ...rest);
      };
    });
  });
  await untilWaitingAfter(page, 0);
  assert.equal(await page.$eval('#page', (e) => e.dataset.renderer), 'dom');
  // The widths of windows that give each size (main's padding, the box's, 80 cells of 0.60205 em).
  for (const size of [16, 15, 14, 13, 12, 11, 10]) {
    await page.setViewportSize({ width: Math.ceil(16 + 12 + size * 48.1640625) + 1, height: 700 });
    await page.waitForFunction((wanted) => [...document.querySelectorAll('.xterm style')].some((s) => s.textContent.includes(`font-size: ${wanted}px`)), size);
    assert.deepEqual(await violations(page), [], `at ${size} px`);
  }
  const web = await playInBrowser(page, typical);
  assertSameScreens(web, playOnLinux(typical), 113);
  assert.deepEqual(await violations(page), []);
  await page.close();
});

test('a lost WebGL context is drawn anew at once, within the policy, and the run goes on', async () => {
  const page = await browser.openPage(watchingViolations);
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  const drawing = () => [...document.querySelectorAll('.xterm-screen canvas')].find((c) => c.getContext('webgl2'));
  const lost = await page.evaluateHandle((find) => {
    const canvas = eval(find)();
    canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
    return canvas;
  }, `(${drawing})`);
  await page.waitForFunction(([find, old]) => {
    const canvas = eval(find)();
    return canvas && canvas !== old && !canvas.getContext('webgl2').isContextLost();
  }, [`(${drawing})`, lost], { timeout: 2000 });
  assert.equal(await page.$eval('#page', (e) => e.dataset.renderer), 'webgl');
  const shot = readPng(await screenshotOfTheCells(page));
  let lit = 0;
  for (let x = 0; x < shot.width; ++x) lit += shot.brightness(x, Math.floor(shot.height * 4.5 / 25)) > 100;
  assert.ok(lit > 100, `the prompt's row is drawn again (${lit} pixels lit)`);
  assert.deepEqual(await violations(page), []);
  const web = await playInBrowser(page, typical);
  assertSameScreens(web, playOnLinux(typical), 113);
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
