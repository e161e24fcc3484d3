// What the browser tests and the benchmark share: the page served on
// 127.0.0.1, headless Chromium, real key events, and the screen as the page
// shows it.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, afterEach, before, beforeEach } from 'node:test';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';
import { readPng } from './png.mjs';

export const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The built page, the native program and its pseudo-terminal player.
export const pageFolder = process.env.AGENT_PAGE_DIR ?? join(root, 'build-web/page');
export const nativeAgent = process.env.AGENT_NATIVE ?? join(root, 'build/agent');
export const ptyScreens = process.env.AGENT_PTY_SCREENS ?? join(root, 'build/tests/pty_screens');

// Chromium as installed here (AGENT_CHROMIUM, or the first on PATH): nothing
// is downloaded.
function chromiumPath() {
  if (process.env.AGENT_CHROMIUM) return process.env.AGENT_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium on PATH: install it, or name it in AGENT_CHROMIUM');
}

// A fresh profile each time (Playwright makes one); the sandbox stays on
// except for root, for whom Chromium does not start with it. `scale`: the
// screen's device pixels to a CSS pixel, as a zoomed page or a phone has
// them (the browser's own, so that the renderer's canvas is sized as on such
// a screen). `display`: an X display to open a window on, where the browser
// acts on its own keys as it does for a person (headless it never does).
export async function startBrowser({ scale = 1, display } = {}) {
  const server = await serve(pageFolder);
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: display === undefined,
    chromiumSandbox: process.getuid?.() !== 0,
    env: display === undefined ? process.env : { ...process.env, DISPLAY: display },
    args: [...(display === undefined ? ['--headless'] : []), '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
      `--force-device-scale-factor=${scale}`],
  });
  return {
    browser,
    url: server.url,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// The browser of a file's tests (or of a describe block's): started before
// them and closed after them, in a window on a display of its own with
// `inWindow`. With `pagePerTest`, each test has a page of its own, opened at
// the page's address after `prepare` (for init scripts and routes) has seen
// it. `openPage(prepare)` opens another; `display.pressKeys` presses keys in
// the window.
export function useBrowser({ inWindow = false, pagePerTest = false, prepare } = {}) {
  const fixture = {
    async openPage(prepareThis = prepare, context = fixture.browser) {
      const page = await context.newPage();
      await prepareThis?.(page);
      await page.goto(fixture.url);
      return page;
    },
  };
  before(async () => {
    if (inWindow) fixture.display = await startDisplay();
    fixture.chromium = await startBrowser({ display: fixture.display?.display });
    fixture.browser = fixture.chromium.browser;
    fixture.url = fixture.chromium.url;
  });
  after(async () => {
    await fixture.chromium?.close();
    fixture.display?.close();
  });
  if (pagePerTest) {
    beforeEach(async () => {
      fixture.page = await fixture.openPage();
    });
    afterEach(async () => {
      await fixture.page?.close();
    });
  }
  return fixture;
}

// ---------------------------------------------------------------- keys

// What the terminal widget sends for each named key.
const sent = {
  Enter: '\r',
  Backspace: '\x7f',
  Tab: '\t',
  Escape: '\x1b',
  ArrowUp: '\x1b[A',
  ArrowDown: '\x1b[B',
  F5: '\x1b[15~',
  'Shift+Tab': '\x1b[Z',
  // The page's word erase, Ctrl-W's byte (Ctrl-W itself closes the tab).
  'Alt+Backspace': '\x17',
  'Control+C': '\x03',
  'Control+D': '\x04',
  'Control+U': '\x15',
};

export function bytesSentBy(key) {
  return sent[key] ?? key;
}

// The keys that type `text`: one a character, Enter for a line feed.
export function keysTyping(text) {
  return [...text].map((c) => (c === '\n' ? 'Enter' : c));
}

// A key press as the keyboard makes it. Playwright's keyboard knows the keys
// of a US keyboard; the others come as a keyboard with that letter sends
// them, through the browser's own input events.
export async function press(page, key) {
  if (key in sent || /^[\x20-\x7e]$/.test(key)) {
    await page.keyboard.press(key);
    return;
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text: key, unmodifiedText: key });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
  await cdp.detach();
}

// A paste of `text`, as the browser delivers one to the widget.
export async function paste(page, text) {
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.querySelector('.xterm-helper-textarea')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

// Text that comes as the browser's input events with no key: a soft
// keyboard's, dictation's or the emoji picker's (`{ inserted: text }`), or
// an input method's composition, ended by its text (`{ composed: text }`).
export async function insertText(page, text, { composed = false } = {}) {
  const cdp = await page.context().newCDPSession(page);
  if (composed) {
    for (let n = 1; n <= text.length; ++n)
      await cdp.send('Input.imeSetComposition', { text: text.slice(0, n), selectionStart: n, selectionEnd: n });
  }
  await cdp.send('Input.insertText', { text });
  await cdp.detach();
}

// The end of a line as a soft keyboard, dictation or an input method may
// send it to the terminal's text field: as text (a line break, or a new
// paragraph), with or without the key of an input method (229) around it,
// or as that key and then Enter.
const lineEnds = {
  'a line break': (cdp) => cdp.send('Input.insertText', { text: '\n' }),
  'a paragraph': (cdp, page) => page.evaluate(() => document.execCommand('insertParagraph')),
  'an input method\'s key and a line break': (cdp) => withInputMethodKey(cdp, () => cdp.send('Input.insertText', { text: '\n' })),
  'an input method\'s key and a paragraph': (cdp, page) => withInputMethodKey(cdp,
    () => page.evaluate(() => document.execCommand('insertParagraph'))),
  'an input method\'s key, then Enter': async (cdp, page) => {
    await withInputMethodKey(cdp, () => {});
    await page.keyboard.press('Enter');
  },
};
export const lineEndsOfSoftKeyboards = Object.keys(lineEnds);

async function withInputMethodKey(cdp, during) {
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' });
  await during();
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
}

async function endLine(page, how) {
  const cdp = await page.context().newCDPSession(page);
  await lineEnds[how](cdp, page);
  await cdp.detach();
}

// An input method's key that types the line's last letter, and Enter at
// once, each sent without waiting for the last to be taken, as a soft
// keyboard sends them in one burst.
async function letterAndEnter(page, letter) {
  const cdp = await page.context().newCDPSession(page);
  await Promise.all([
    cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' }),
    cdp.send('Input.insertText', { text: letter }),
    cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' }),
    cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter' }),
    cdp.send('Input.dispatchKeyEvent', { type: 'char', text: '\r', key: 'Enter' }),
    cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter' }),
  ]);
  await cdp.detach();
}

// A soft keyboard's Backspace: an input method's key that takes back the
// last character of the text field.
async function softBackspace(page) {
  const cdp = await page.context().newCDPSession(page);
  await withInputMethodKey(cdp, () => page.evaluate(() => document.execCommand('delete')));
  await cdp.detach();
}

// What a key of playInBrowser is: a named key, or text that comes otherwise.
async function deliver(page, key) {
  if (typeof key !== 'object') await press(page, key);
  else if ('paste' in key) await paste(page, key.paste);
  else if ('lineEnd' in key) await endLine(page, key.lineEnd);
  else if ('softBackspace' in key) await softBackspace(page);
  else if ('letterAndEnter' in key) await letterAndEnter(page, key.letterAndEnter);
  else await insertText(page, key.inserted ?? key.composed, { composed: 'composed' in key });
}

function bytesDelivering(key) {
  if (typeof key !== 'object') return bytesSentBy(key);
  if ('lineEnd' in key) return bytesSentBy('Enter');
  if ('softBackspace' in key) return bytesSentBy('Backspace');
  if ('letterAndEnter' in key) return key.letterAndEnter + bytesSentBy('Enter');
  return 'paste' in key ? bytesPasting(key.paste) : key.inserted ?? key.composed;
}

// The bytes a paste sends: the widget ends its lines as Enter does.
export function bytesPasting(text) {
  return text.replace(/\r?\n/g, '\r');
}

// ---------------------------------------------------------------- screens

// The screen's rows as the page's terminal has them, in the form of the
// screen model of the native tests: no blanks at the ends of rows, no blank
// rows at the end, a line feed after each row.
export async function screenText(page) {
  await page.evaluate(() => window.agentPage.shown());
  const lines = (await page.evaluate(() => window.agentPage.rows())).map((row) => row.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines.map((line) => `${line}\n`).join('');
}

export async function programState(page) {
  return page.$eval('#page', (e) => ({ program: e.dataset.program, waits: Number(e.dataset.waits), status: e.dataset.status }));
}

// Until the program has taken what was typed and waits again, or has ended.
export async function untilWaitingAfter(page, waits) {
  await page.waitForFunction((before) => {
    const p = document.getElementById('page').dataset;
    return p.program === 'ended' || ((p.program === 'line' || p.program === 'key') && Number(p.waits) > before);
  }, waits, { polling: 'raf' });
}

// Until the page has settled: its renderer draws the program's own screen
// in its font, and two frames have gone by since.
export async function untilSettled(page) {
  await page.waitForFunction(() => document.getElementById('page').dataset.renderer !== 'starting'
    && !document.getElementById('first-screen'), null, { polling: 'raf' });
  await page.evaluate(() => document.fonts.ready
    .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
}

// Plays `keys` (or a paste, `{ paste: text }`, text with no key, see
// insertText, the end of a line, `{ lineEnd: how }`, a soft keyboard's
// Backspace, `{ softBackspace: true }`, or a letter and Enter in one burst,
// `{ letterAndEnter: letter }`) as a person would:
// each once the program waits for it, taking the screen at every key wait.
// The same as the native player's report (tests/pty_screens.cpp).
export async function playInBrowser(page, keys, { atKeyWait } = {}) {
  await untilWaitingAfter(page, 0);
  const played = { keyWaitScreens: [], finalScreen: '', status: -1 };
  for (const key of keys) {
    const before = await programState(page);
    if (before.program === 'ended') break;
    if (before.program === 'key') {
      played.keyWaitScreens.push(await screenText(page));
      if (atKeyWait) await atKeyWait(played.keyWaitScreens.length);
    }
    await deliver(page, key);
    await untilWaitingAfter(page, before.waits);
  }
  const after = await programState(page);
  if (after.program !== 'ended') return played;
  played.finalScreen = await screenText(page);
  played.status = Number(after.status);
  return played;
}

// The screens and exit status of a page's run are the native program's.
export function assertSameScreens(web, linux, status) {
  assert.equal(linux.status, status, 'the native program');
  assert.equal(web.status, status, web.statusLine);
  assert.deepEqual(web.keyWaitScreens, linux.keyWaitScreens);
  assert.equal(web.finalScreen, linux.finalScreen);
}

// The native program's screens for the same keys on a pseudo-terminal.
export function playOnLinux(keys) {
  const lines = keys.map((key) => Buffer.from(bytesDelivering(key))
    .toString('hex'));
  return JSON.parse(execFileSync(ptyScreens, [nativeAgent], { input: `${lines.join('\n')}\n` }).toString());
}

// The screen's cells as the renderer draws them, in device pixels: its
// canvas at the device pixel where the browser puts it (or, from a renderer
// without one, the screen's element).
export async function screenshotOfTheCells(page) {
  await page.waitForFunction(() => document.getElementById('page').dataset.renderer !== 'starting');
  const canvas = page.locator('.xterm-screen canvas:not(.xterm-link-layer)');
  const cells = await canvas.count() > 0 ? canvas : page.locator('.xterm-screen');
  await cells.scrollIntoViewIfNeeded();
  const clip = await cells.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const scale = window.devicePixelRatio;
    const device = (css) => Math.round(css * scale) / scale;
    return { x: device(box.left), y: device(box.top), width: element.width / scale || device(box.width),
      height: element.height / scale || device(box.height) };
  });
  return page.screenshot({ clip });
}

// Every stroke of the table's frame joins the next: down its left edge from
// the top corner to the bottom one, and along its top border. `shot`: a
// PNG of the screen's 80 x 25 cells.
export function assertFrameHasNoGaps(shot, screen) {
  const png = readPng(shot);
  const rows = screen.split('\n');
  const top = rows.findIndex((row) => row.startsWith('╔'));
  const bottom = rows.findIndex((row) => row.startsWith('╚'));
  assert.ok(top >= 0 && bottom > top, 'the frame is on the screen');
  const cellWidth = png.width / 80;
  const cellHeight = png.height / 25;
  const lit = (x, y) => png.brightness(Math.floor(x), Math.floor(y)) > 100;
  const litIn = (x0, x1, y) => {
    let n = 0;
    for (let x = Math.floor(x0); x < x1; ++x) n += lit(x, y);
    return n;
  };
  // The outer stroke from corner to corner, and both strokes where one row's
  // cell meets the next.
  for (let y = Math.floor((top + 0.5) * cellHeight); y < (bottom + 0.5) * cellHeight; ++y)
    assert.ok(litIn(0, cellWidth, y) >= 1, `the left edge has a gap at pixel row ${y}`);
  for (let row = top + 1; row <= bottom; ++row) {
    for (const y of [Math.round(row * cellHeight) - 1, Math.round(row * cellHeight)])
      assert.ok(litIn(0, cellWidth, y) >= 2, `the left edge's strokes break where row ${row} begins (pixel row ${y})`);
  }
  // The outer stroke from corner to corner, and both strokes where one
  // column's cell meets the next.
  const strokesAt = (x) => {
    let n = 0;
    for (let y = Math.round(top * cellHeight); y < Math.round((top + 1) * cellHeight); ++y) n += lit(x, y);
    return n;
  };
  for (let x = Math.floor(0.5 * cellWidth); x < 70.5 * cellWidth; ++x)
    assert.ok(strokesAt(x) >= 1, `the top border has a gap at pixel column ${x}`);
  for (let column = 1; column <= 70; ++column) {
    for (const x of [Math.round(column * cellWidth) - 1, Math.round(column * cellWidth)])
      assert.ok(strokesAt(x) >= 2, `the top border's strokes break where column ${column} begins (pixel column ${x})`);
  }
}

// ---------------------------------------------------------------- a window

// A virtual X display (Xvfb) for a browser in a window, and keys pressed on
// it as a keyboard presses them (xdotool), which the browser sees as a
// person's: it acts on its own keys (F5) as it would.
export async function startDisplay() {
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const number = await new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
    server.stdout.once('data', (data) => resolvePromise(data.toString().trim()));
  });
  const display = `:${number}`;
  return {
    display,
    // Presses `keys` (xdotool's names: F5, shift+Tab) in the browser's window.
    pressKeys(...keys) {
      const env = { ...process.env, DISPLAY: display };
      const window = execFileSync('xdotool', ['search', '--onlyvisible', '--class', 'chromium'], { env })
        .toString().trim().split('\n').pop();
      execFileSync('xdotool', ['windowfocus', '--sync', window], { env });
      execFileSync('xdotool', ['key', ...keys], { env });
    },
    close() {
      server.removeAllListeners('exit');
      server.kill();
    },
  };
}
