// The page: a terminal widget of 80 x 25 cells for the program, a fresh
// instance of the program for each run, and what the run ended with.
//
// The program does its own echo and line editing (its line discipline,
// console/web/line_discipline.h): the page only hands it the bytes that
// keys send, when it asks for them, and shows what it writes. While it
// waits for keys the page goes on (Asyncify).
//
// Until the program shows its own first screen, the page shows the one it
// was built with (index.html, web/first-screen.mjs), and what is typed there
// waits in a field at its cursor for the program to take.
//
// #page tells what the program is doing, in data-program: "loading",
// "line" or "key" while it waits for a line or a key with no time limit,
// "busy", "ended" (data-status then has its exit status) or "failed" (a part
// of the page did not load); data-waits counts its waits, so that a test can
// type once the program is waiting; data-renderer is "starting", "webgl" or
// "dom" (see openTerminal).
import { action, keyAction, wordErase } from './keys.mjs';
import { Transcript } from './speech.mjs';
import { framedTable } from './table.mjs';
import * as words from './words.mjs';

const page = document.getElementById('page');
const terminalBox = document.getElementById('terminal');
const firstScreen = document.getElementById('first-screen');
const typedAhead = document.getElementById('typed-ahead');
const cells = document.getElementById('cells');
const status = document.getElementById('status');
const spoken = document.getElementById('spoken');
const again = document.getElementById('again');
const retry = document.getElementById('retry');

const columns = 80;
const rows = 25;
const fontFamily = 'DejaVu Mono';
// How long a part of the page may take to load before the page gives up on it.
const loadTimeoutMs = 20000;
// How long the cursor blinks after the last key or output: then the page idles.
const cursorBlinkMs = 5000;

const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)');
const forcedColors = matchMedia('(forced-colors: active)');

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

// The widget's WebGL renderer is its best, not a part the page needs: if it
// does not load, the widget draws with its own.
let loadingRenderer = null;
const loadRenderer = () => {
  loadingRenderer ??= import('./addon-webgl.mjs').catch((error) => {
    console.error('the terminal is drawn without WebGL:', error);
    return null;
  });
  return loadingRenderer;
};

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

// The font's size is the terminal's box's (page.css), which fits the room
// the page gives it.
const fittedFontSize = () => Math.floor(parseFloat(getComputedStyle(terminalBox).fontSize));

// The terminal is made as soon as the widget has loaded, so that the
// program can run and write to it before it opens on the page.
function makeTerminal({ Terminal }) {
  Terminal.strings.promptLabel = words.terminalInput;
  terminal = new Terminal({
    cols: columns,
    rows,
    fontFamily: `"${fontFamily}", monospace`,
    fontSize: fittedFontSize(),
    cursorBlink: false,
    scrollback: 1000,
    // The screen's text for screen readers, and for anything else that reads the page.
    screenReaderMode: true,
    theme: theme(),
  });
  terminal.attachCustomKeyEventHandler(handleKey);
  terminal.onData((data) => {
    keyboard?.type(data);
    blinkForAWhile();
  });
  return terminal;
}

// It opens beneath the first screen once its font and its renderer are
// here: its cells are measured when it opens. The WebGL renderer draws the
// box-drawing characters to the cells' edges, so that the table's frame
// joins at every zoom; it takes the terminal before the widget opens, so
// that the widget's own renderer, whose styles the page's
// Content-Security-Policy lets in only at the sizes it knows, draws only
// without it (#page's data-renderer tells which draws).
let opening = null;

function openTerminal(renderer) {
  if (renderer && document.createElement('canvas').getContext('webgl2')) drawWithWebgl(renderer.WebglAddon);
  terminalBox.classList.add('opening');
  terminal.open(terminalBox);
  page.dataset.renderer = terminal.element.querySelector('canvas') ? 'webgl' : 'dom';
  terminal.options.theme = theme();
  terminal.textarea.addEventListener('input', handleInput);
  terminal.textarea.addEventListener('focus', blinkForAWhile);
  // The page's own live region speaks at each wait (spoken, below).
  terminal.element.querySelector('.live-region')?.setAttribute('aria-hidden', 'true');
  new ResizeObserver(fitToBox).observe(terminalBox);
  forcedColors.addEventListener('change', () => { terminal.options.theme = theme(); });
  reducedMotion.addEventListener('change', blinkForAWhile);
}

// A lost WebGL context (the GPU was reset, or the browser took it for
// another page) is made anew at once, on a canvas of its own; only when
// WebGL is gone does the widget's own renderer take over.
let webgl = null;

function drawWithWebgl(WebglAddon) {
  const renderer = new WebglAddon();
  terminal.loadAddon(renderer);
  if (webgl === null) terminalBox.addEventListener('webglcontextlost', () => setTimeout(drawAnew), true);
  webgl = { WebglAddon, renderer };
}

// The lost renderer is disposed only when no other can take its place: its
// dispose hands the terminal back to the widget's own renderer, which would
// then draw over the new one. A context is lost seldom (a GPU reset), and
// the lost one holds little.
function drawAnew() {
  const lost = webgl.renderer;
  try {
    drawWithWebgl(webgl.WebglAddon);
  } catch (error) {
    console.error('the terminal is drawn without WebGL from now on:', error);
    page.dataset.renderer = 'dom';
    terminal.options.theme = theme();
    lost.dispose();
  }
}

// The default colours, or the system's under forced colours (a high
// contrast mode), which the page's styles follow by themselves but the
// WebGL renderer does not. The scroll bar's stay as they are, so that its
// style stays the one the page's policy lets in.
function theme() {
  const scrollBar = { scrollbarSliderBackground: '#ffffff33', scrollbarSliderHoverBackground: '#ffffff66',
    scrollbarSliderActiveBackground: '#ffffff80' };
  if (!forcedColors.matches || page.dataset.renderer !== 'webgl') return scrollBar;
  const system = (name) => {
    const probe = document.createElement('span');
    probe.style.color = name;
    page.append(probe);
    const { color } = getComputedStyle(probe);
    probe.remove();
    return color;
  };
  return { ...scrollBar, background: system('Canvas'), foreground: system('CanvasText'), cursor: system('CanvasText'),
    cursorAccent: system('Canvas'), selectionBackground: system('Highlight'), selectionForeground: system('HighlightText') };
}

// The font fits the box again whenever the box changes (the window, the
// zoom or the orientation did).
function fitToBox() {
  const size = fittedFontSize();
  if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  if (document.activeElement === terminal.textarea) showCursor();
}

// The widget focuses without scrolling: the cursor is scrolled into view,
// which the widget's text field follows.
function showCursor() {
  requestAnimationFrame(() => terminal.textarea.scrollIntoView({ block: 'nearest', inline: 'nearest' }));
}

// The cursor blinks for a while after a key or output, and never for a
// visitor who asks for less motion; then the page draws nothing until the
// next.
let cursorTimer = null;

function blinkForAWhile() {
  const blink = !reducedMotion.matches;
  if (terminal.options.cursorBlink !== blink) terminal.options.cursorBlink = blink;
  clearTimeout(cursorTimer);
  if (blink) cursorTimer = setTimeout(() => { terminal.options.cursorBlink = false; }, cursorBlinkMs);
}

// The program's first screen replaces the one the page was built with once
// the widget has drawn it, and the focus goes with it, unless the visitor
// took it elsewhere.
function showTheTerminalOnceOpen() {
  opening?.then(() => requestAnimationFrame(showTheTerminal));
}

function showTheTerminal() {
  if (!firstScreen.isConnected) return;
  const focused = document.activeElement === typedAhead || document.activeElement === document.body;
  // Typed since the program began to wait: the program's before any key
  // that the terminal will take.
  keyboard?.type(takeTypedAhead());
  firstScreen.remove();
  terminalBox.classList.remove('opening');
  if (focused) {
    terminal.focus();
    showCursor();
  }
  blinkForAWhile();
}

// What was typed on the page's first screen and not yet handed over, as
// the keys that typed it send it (Enter a carriage return).
let typedAheadTaken = 0;

function takeTypedAhead() {
  const text = typedAhead.value.slice(typedAheadTaken);
  typedAheadTaken = typedAhead.value.length;
  return text.replace(/\n/g, '\r');
}

// A key is down from its keydown to its keyup: the text it types is the
// widget's to send.
let keyDown = false;

// With no run going the browser has every key (Tab leaves the terminal, F5
// reloads the page); during a run the terminal has them, but Ctrl+Shift+X.
function handleKey(event) {
  if (event.type === 'keyup') keyDown = false;
  if (event.type !== 'keydown') return true;
  if (keyboard === null) return false;
  // An input method's key types what its input events say (handleInput).
  if (event.keyCode === 229) return false;
  keyDown = true;
  switch (keyAction(event, terminal.hasSelection())) {
    case action.copy:
      event.preventDefault();
      copySelection();
      return false;
    case action.nothing:
      event.preventDefault();
      return false;
    case action.leave:
      event.preventDefault();
      status.focus();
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

// Text that comes with no key the widget sends for: a soft keyboard's or an
// input method's key (229), dictation, the emoji picker, another program's.
// In screen-reader mode the widget leaves it in its text field. Typed text,
// the end of a line however it comes (Enter's), and a Backspace are sent as
// the keys would send them; a composition is the widget's to send when it
// ends. The widget would look at its text field after an input method's key
// itself, but a moment later, when an Enter may have emptied the field,
// which it then takes for a Backspace.
const lineEnds = new Set(['insertLineBreak', 'insertParagraph']);
const sentFor = { insertText: (event) => event.data ?? '', deleteContentBackward: () => '\x7f' };

function handleInput(event) {
  if (keyDown || event.isComposing) return;
  const sent = lineEnds.has(event.inputType) ? '\r' : sentFor[event.inputType]?.(event) ?? '';
  if (sent !== '') terminal.input(sent, true);
}

// ---------------------------------------------------------------- what a screen reader is given

function screenRows() {
  const buffer = terminal.buffer.active;
  return Array.from({ length: buffer.length }, (_, i) => buffer.getLine(i)?.translateToString(true) ?? '');
}

// The table the program drew, as a table: its caption, its columns'
// captions and its cells as shown, beside the terminal's rows.
let offeredTable = 'null';

function offerTable() {
  const table = framedTable(screenRows());
  const key = JSON.stringify(table && [table.caption, table.columns, table.rows]);
  if (key === offeredTable) return;
  offeredTable = key;
  cells.replaceChildren(...(table ? [tableElement(table)] : []));
}

function tableElement({ caption, columns: captions, rows: body }) {
  const table = document.createElement('table');
  table.createCaption().textContent = caption;
  const head = table.createTHead().insertRow();
  for (const text of captions) {
    const cell = document.createElement('th');
    cell.scope = 'col';
    cell.textContent = text;
    head.append(cell);
  }
  const rowsOfCells = table.createTBody();
  for (const row of body) {
    const line = rowsOfCells.insertRow();
    for (const text of row) line.insertCell().textContent = text;
  }
  return table;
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
    if (text === '') return;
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
    blinkForAWhile();
  }

  // Resolves with the number of bytes waiting, 0 when none came within
  // `timeoutMs` (-1: no limit). What was typed on the page's first screen
  // comes first.
  waitForKeys(timeoutMs, keyWait) {
    this.type(takeTypedAhead());
    if (this.bytes.length > 0) return Promise.resolve(this.bytes.length);
    if (timeoutMs < 0) this.waiting(keyWait);
    return new Promise((resolve) => {
      const timer = timeoutMs < 0 ? null : setTimeout(() => this.woken(resolve, timer), timeoutMs);
      this.wake = () => this.woken(resolve, timer);
    });
  }

  // The program waits for the visitor: the status line says for what, the
  // live region what it has shown since it last waited, and a table it
  // drew is there as a table.
  waiting(keyWait) {
    this.waitingForLine = !keyWait;
    if (keyWait) this.transcript.keyWait();
    const text = this.transcript.take();
    if (text !== '') spoken.textContent = text;
    const waitingFor = keyWait ? words.keyWait : words.lineWait;
    if (status.textContent !== waitingFor) status.textContent = waitingFor;
    page.dataset.waits = Number(page.dataset.waits) + 1;
    tell(keyWait ? 'key' : 'line');
    // Once the widget has taken in all that was written.
    terminal.write('', () => {
      offerTable();
      if (firstScreen.isConnected) showTheTerminalOnceOpen();
    });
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

// Leaving the page while a run is going asks first; an ended page leaves
// freely, and stays cacheable for the way back.
function askBeforeLeaving(event) {
  event.preventDefault();
  event.returnValue = '';
}

function finished(run) {
  if (keyboard !== run) return false;  // an earlier run's, or null before any
  keyboard = null;
  window.removeEventListener('beforeunload', askBeforeLeaving);
  showTheTerminalOnceOpen();
  again.hidden = false;
  again.focus();
  return true;
}

function ended(run, exitStatus) {
  if (!finished(run)) return;
  status.textContent = words.ended(exitStatus);
  tell('ended', { status: String(exitStatus) });
}

function failed(run, error) {
  if (!finished(run)) return;
  console.error(error);
  status.textContent = words.stopped;
  tell('ended', { status: 'error' });
}

async function run(createAgent, compiled) {
  const thisRun = new Keyboard();
  keyboard = thisRun;
  window.addEventListener('beforeunload', askBeforeLeaving);
  again.hidden = true;
  spoken.textContent = '';
  delete page.dataset.status;
  tell('busy');
  if (!firstScreen.isConnected) {
    terminal.reset();
    terminal.focus();
    showCursor();
  }
  offerTable();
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
  if (typeof WebAssembly !== 'object') {
    status.textContent = words.noWebAssembly;
    tell('failed');
    status.focus();
    return;
  }
  status.textContent = words.loading;
  tell('loading');
  const making = loadWidget().then((widget) => terminal ?? makeTerminal(widget));
  opening ??= Promise.all([making, loadFont(), loadRenderer()]).then(([, , renderer]) => openTerminal(renderer));
  opening.catch(() => { opening = null; });  // a part that failed is told below
  const settled = await Promise.allSettled([loadWidget(), loadFont(), loadLoader(), loadProgram()]);
  const errors = settled.filter((result) => result.status === 'rejected').map((result) => result.reason);
  if (errors.length > 0) {
    ++attempt;
    failedToLoad(errors);
    return;
  }
  await making;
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
// the screen's rows as text; the font size the terminal is drawn at.
window.agentPage = {
  fontSize: () => terminal.options.fontSize,
  shown: () => new Promise((resolve) => terminal.write('', resolve))
    .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))),
  rows: () => {
    const buffer = terminal.buffer.active;
    return Array.from({ length: rows }, (_, i) => buffer.getLine(buffer.viewportY + i)?.translateToString(true) ?? '');
  },
};
