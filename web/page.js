// The page: a terminal widget of 80 x 25 cells for the program, a fresh
// instance of the program for each run, and what the run ended with.
//
// The program does its own echo and line editing (its line discipline,
// console/web/line_discipline.h): the page only hands it the bytes that keys
// send, when it asks for them, and shows what it writes. While it waits for
// keys the page goes on (Asyncify).
//
// #page tells what the program is doing, in data-program: "loading",
// "line" or "key" while it waits for a line or a key with no time limit,
// "busy", "ended" (data-status then has its exit status) or "failed" (a part
// of the page did not load); data-waits counts its waits, so that a test can
// type once the program is waiting; data-renderer is "starting", "webgl" or
// "dom" (see chooseRenderer).
import { action, keyAction, wordErase } from './keys.mjs';
import { Transcript } from './speech.mjs';
import * as words from './words.mjs';

const page = document.getElementById('page');
const screenBox = document.getElementById('screen');
const terminalBox = document.getElementById('terminal');
const status = document.getElementById('status');
const spoken = document.getElementById('spoken');
const again = document.getElementById('again');
const retry = document.getElementById('retry');

const columns = 80;
const rows = 25;
const fontFamily = 'DejaVu Mono';
// The font's size in CSS pixels: the largest, up to the usual one, at which
// 80 columns fit the window's width, but never less than a readable one
// (the terminal then scrolls sideways).
const fontSizes = { usual: 16, least: 10 };
// How long a part of the page may take to load before the page gives up on it.
const loadTimeoutMs = 20000;

function tell(program, details = {}) {
  page.dataset.program = program;
  Object.assign(page.dataset, details);
}

// ---------------------------------------------------------------- loading

// Each part loads once; one that failed loads again at the next attempt,
// by another address, since a browser remembers a module that failed.
const parts = new Map();
let attempt = 0;

function address(file) {
  return attempt === 0 ? file : `${file}?attempt=${attempt}`;
}

function withTimeout(promise, what) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer in ${loadTimeoutMs} ms`)), loadTimeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

function part(name, load) {
  if (!parts.has(name)) {
    parts.set(name, withTimeout(load(), name).catch((error) => {
      parts.delete(name);
      throw Object.assign(new Error(words.failedParts[name]), { cause: error });
    }));
  }
  return parts.get(name);
}

const loadWidget = () => part('widget', () => import(`./${address('xterm.mjs')}`));

const loadFont = () => part('font', async () => {
  const face = new FontFace(fontFamily, `url(${address('dejavu-mono.woff2')})`, { style: 'normal', weight: '400' });
  await face.load();
  document.fonts.add(face);
});

// agent.js defines createAgent, which makes an instance of the program.
const loadLoader = () => part('loader', () => new Promise((resolve, reject) => {
  const script = document.createElement('script');
  script.src = address('agent.js');
  script.onload = () => (typeof createAgent === 'function' ? resolve(createAgent) : reject(new Error('no createAgent')));
  script.onerror = () => reject(new Error(`${script.src} did not load`));
  document.head.append(script);
}));

// The program is compiled once; every run instantiates it afresh.
const loadProgram = () => part('program', async () => {
  const response = await fetch(address('agent.wasm'), { signal: AbortSignal.timeout(loadTimeoutMs) });
  if (!response.ok) throw new Error(`agent.wasm: HTTP ${response.status}`);
  // A server that does not call it application/wasm still serves it.
  const streamed = response.clone();
  return WebAssembly.compileStreaming(streamed)
    .catch(() => response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes)));
});

function failedToLoad(errors) {
  for (const error of errors) console.error(error.message, error.cause);
  status.textContent = errors.map((error) => error.message).join(' ');
  tell('failed');
  again.hidden = true;
  retry.hidden = false;
  retry.focus();
}

// ---------------------------------------------------------------- the terminal

let terminal = null;

function openTerminal({ Terminal }) {
  terminal = new Terminal({
    cols: columns,
    rows,
    fontFamily: `"${fontFamily}", monospace`,
    fontSize: fontSizes.usual,
    cursorBlink: true,
    scrollback: 1000,
    // The screen's text for screen readers, and for anything else that reads the page.
    screenReaderMode: true,
  });
  terminal.attachCustomKeyEventHandler(handleKey);
  terminal.onData((data) => keyboard?.type(data));
  terminal.open(terminalBox);
  terminal.textarea.addEventListener('input', handleInput);
  // The page's own live region speaks at each wait (spoken, below).
  terminal.element.querySelector('.live-region')?.setAttribute('aria-live', 'off');
  return terminal;
}

// The widget's own renderer draws the first screen, which has no frame; the
// WebGL renderer, which draws the box-drawing characters to the cells'
// edges so that a frame joins at every zoom, takes over once the first
// prompt is on the screen, since its start takes long. From then on the
// font is fitted to the window's width: the first renderer's styles are let
// in by the page's Content-Security-Policy at the first size only. Without
// WebGL the first renderer goes on with the font's glyphs (#page's
// data-renderer tells which draws).
let rendererChosen = null;

function chooseRenderer() {
  rendererChosen ??= new Promise((resolve) => requestAnimationFrame(resolve))
    .then(() => import('./addon-webgl.mjs'))
    .then(({ WebglAddon }) => {
      if (!document.createElement('canvas').getContext('webgl2')) throw new Error('no WebGL 2');
      drawWithWebgl(WebglAddon);
      fitToWindow();
      window.addEventListener('resize', fitToWindow);
      page.dataset.renderer = 'webgl';
    })
    .catch((error) => {
      console.error('the terminal is drawn without WebGL:', error);
      page.dataset.renderer = 'dom';
    });
}

// A lost WebGL context (the GPU was reset, or the browser took it for
// another page) is made anew.
function drawWithWebgl(WebglAddon) {
  const renderer = new WebglAddon();
  renderer.onContextLoss(() => {
    renderer.dispose();
    drawWithWebgl(WebglAddon);
  });
  terminal.loadAddon(renderer);
}

// A key is down from its keydown to its keyup: the text it types is the
// widget's to send.
let keyDown = false;

function handleKey(event) {
  if (event.type === 'keyup') keyDown = false;
  if (event.type !== 'keydown') return true;
  keyDown = true;
  switch (keyAction(event, terminal.hasSelection())) {
    case action.copy:
      event.preventDefault();
      copySelection();
      return false;
    case action.nothing:
      event.preventDefault();
      return false;
    case action.eraseWord:
      event.preventDefault();
      terminal.input(wordErase, true);
      return false;
    case action.terminal:
      event.preventDefault();
      return true;
    default:
      return true;
  }
}

// The clipboard's own interface is there for a page from a secure origin
// (https, this machine); elsewhere the copy command copies it through the
// widget's copy handler.
function copySelection() {
  if (navigator.clipboard) {
    navigator.clipboard.writeText(terminal.getSelection()).catch((error) => console.error('copy:', error));
  } else {
    document.execCommand('copy');
  }
}

// Text that comes with no key: a soft keyboard's, dictation, the emoji
// picker, another program's. In screen-reader mode the widget leaves it in
// its text field; a composition is the widget's to send when it ends.
function handleInput(event) {
  if (keyDown || event.isComposing || event.inputType !== 'insertText' || !event.data) return;
  terminal.input(event.data, true);
}

// The largest font size at which the screen fits the room it has.
function fitToWindow() {
  const padding = terminalBox.offsetWidth - terminal.element.offsetWidth;
  const room = screenBox.clientWidth - padding;
  const width = () => terminal.element.querySelector('.xterm-screen').offsetWidth;
  const size = terminal.options.fontSize;
  let fitting = Math.max(fontSizes.least, Math.min(fontSizes.usual, Math.floor(size * room / width())));
  if (fitting !== size) terminal.options.fontSize = fitting;
  while (fitting > fontSizes.least && width() > room) terminal.options.fontSize = --fitting;
}

// ---------------------------------------------------------------- a run

// The keys typed during one run, as the bytes they send, until the
// program takes them; and what it shows, for the live region.
class Keyboard {
  constructor() {
    this.bytes = new Uint8Array(0);
    this.wake = null;
    this.encoder = new TextEncoder();
    this.typedDecoder = new TextDecoder();
    this.shownDecoder = new TextDecoder();
    this.transcript = new Transcript(rows);
    this.waitingForLine = true;
  }

  type(text) {
    const typed = this.encoder.encode(text);
    const bytes = new Uint8Array(this.bytes.length + typed.length);
    bytes.set(this.bytes);
    bytes.set(typed, this.bytes.length);
    this.bytes = bytes;
    if (this.wake) this.wake();
  }

  show(bytes) {
    terminal.write(bytes);
    this.transcript.shown(this.shownDecoder.decode(bytes, { stream: true }));
  }

  // Resolves with the number of bytes waiting, 0 when none came within
  // `timeoutMs` (-1: no limit).
  waitForKeys(timeoutMs, keyWait) {
    if (this.bytes.length > 0) return Promise.resolve(this.bytes.length);
    if (timeoutMs < 0) this.waiting(keyWait);
    return new Promise((resolve) => {
      const timer = timeoutMs < 0 ? null : setTimeout(() => this.woken(resolve, timer), timeoutMs);
      this.wake = () => this.woken(resolve, timer);
    });
  }

  // The program waits for the visitor: the live region says what it has
  // shown since it last waited.
  waiting(keyWait) {
    this.waitingForLine = !keyWait;
    if (keyWait) this.transcript.keyWait();
    const text = this.transcript.take();
    if (text !== '') spoken.textContent = text;
    page.dataset.waits = Number(page.dataset.waits) + 1;
    tell(keyWait ? 'key' : 'line');
    chooseRenderer();
  }

  woken(resolve, timer) {
    if (timer !== null) clearTimeout(timer);
    this.wake = null;
    tell('busy');
    resolve(this.bytes.length);
  }

  // The program copies them into its memory at once.
  takeKeys(size) {
    const taken = this.bytes.subarray(0, size);
    this.bytes = this.bytes.subarray(taken.length);
    if (this.waitingForLine) this.transcript.typedInLine(this.typedDecoder.decode(taken, { stream: true }));
    return taken;
  }
}

let keyboard = null;  // the running program's

function ended(run, exitStatus) {
  if (keyboard !== run) return;
  keyboard = null;
  status.textContent = words.ended(exitStatus);
  tell('ended', { status: String(exitStatus) });
  again.hidden = false;
  again.focus();
}

function failed(run, error) {
  if (keyboard !== run) return;  // an earlier run's, or null before any
  keyboard = null;
  console.error(error);
  status.textContent = words.stopped;
  tell('ended', { status: 'error' });
  again.hidden = false;
}

async function run(createAgent, compiled) {
  const thisRun = new Keyboard();
  keyboard = thisRun;
  again.hidden = true;
  status.textContent = '';
  spoken.textContent = '';
  delete page.dataset.status;
  tell('busy');
  terminal.reset();
  terminal.focus();
  const program = await createAgent({
    page: {
      waitForKeys: (timeoutMs, keyWait) => thisRun.waitForKeys(timeoutMs, keyWait),
      takeKeys: (size) => thisRun.takeKeys(size),
      show: (bytes) => thisRun.show(bytes),
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports)
        .then((instance) => receive(instance))
        .catch((error) => failed(thisRun, error));
      return {};
    },
    onExit: (exitStatus) => ended(thisRun, exitStatus),
  });
  program.ccall('main', 'number', [], [], { async: true }).then(
    (exitStatus) => ended(thisRun, exitStatus),
    (error) => (error && error.name === 'ExitStatus' ? ended(thisRun, error.status) : failed(thisRun, error)));
}

// Loads what has not loaded yet, opens the terminal once, and runs the program.
async function start() {
  retry.hidden = true;
  status.textContent = words.loading;
  tell('loading');
  // The terminal opens while the program loads. Its cells are measured when
  // it opens: the font must be there.
  const opening = Promise.all([loadWidget(), loadFont()]).then(([widget]) => terminal ?? openTerminal(widget));
  opening.catch(() => {});  // a part that failed is told below
  const settled = await Promise.allSettled([loadWidget(), loadFont(), loadLoader(), loadProgram()]);
  const errors = settled.filter((result) => result.status === 'rejected').map((result) => result.reason);
  if (errors.length > 0) {
    ++attempt;
    failedToLoad(errors);
    return;
  }
  await opening;
  const [, , createAgent, compiled] = settled.map((result) => result.value);
  await run(createAgent, compiled);
}

function startAndTell() {
  start().catch((error) => failed(keyboard, error));
}

again.addEventListener('click', startAndTell);
retry.addEventListener('click', startAndTell);
startAndTell();

// For tests: resolves once everything written so far is on the screen;
// the screen's rows as text.
window.agentPage = {
  shown: () => new Promise((resolve) => terminal.write('', resolve))
    .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))),
  rows: () => {
    const buffer = terminal.buffer.active;
    return Array.from({ length: rows }, (_, i) => buffer.getLine(buffer.viewportY + i)?.translateToString(true) ?? '');
  },
};
