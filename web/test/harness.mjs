// What the browser tests and the benchmark share: the page served on
// 127.0.0.1, headless Chromium, real key events, and the screen as the page
// shows it.
import { execFileSync } from 'node:child_process';
import { accessSync, constants } from 'node:fs';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { serve } from '../serve.mjs';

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
// except for root, for whom Chromium does not start with it.
export async function startBrowser() {
  const server = await serve(pageFolder);
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic'],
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

// The bytes a paste sends: the widget ends its lines as Enter does.
export function bytesPasting(text) {
  return text.replace(/\r?\n/g, '\r');
}

// ---------------------------------------------------------------- screens

// The screen's rows as the page's document has them, in the form of the
// screen model of the native tests: no blanks at the ends of rows, no blank
// rows at the end, a line feed after each row.
export async function screenText(page) {
  await page.evaluate(() => window.agentPage.shown());
  const rows = await page.$$eval('.xterm-rows > div', (elements) => elements.map((e) => e.textContent));
  const lines = rows.map((row) => row.replace(/\u00a0/g, ' ').trimEnd());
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

// Plays `keys` (or a paste, `{ paste: text }`) as a person would: each once
// the program waits for it, taking the screen at every key wait. The same
// as the native player's report (tests/pty_screens.cpp).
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
    if (typeof key === 'object') await paste(page, key.paste);
    else await press(page, key);
    await untilWaitingAfter(page, before.waits);
  }
  const after = await programState(page);
  if (after.program !== 'ended') return played;
  played.finalScreen = await screenText(page);
  played.status = Number(after.status);
  return played;
}

// The native program's screens for the same keys on a pseudo-terminal.
export function playOnLinux(keys) {
  const lines = keys.map((key) => Buffer.from(typeof key === 'object' ? bytesPasting(key.paste) : bytesSentBy(key))
    .toString('hex'));
  return JSON.parse(execFileSync(ptyScreens, [nativeAgent], { input: `${lines.join('\n')}\n` }).toString());
}
