// The page: a terminal widget of 80 x 25 cells for the program, a fresh
// instance of the program for each run, and what the run ended with.
//
// The program does its own echo and line editing (console/tty.h): the page
// only hands it the bytes that keys send, when it asks for them, and shows
// what it writes. While it waits for keys the page goes on (Asyncify).
//
// #page tells what the program is doing, in data-program: "loading",
// "line" or "key" while it waits for a line or a key with no time limit,
// "busy", or "ended" (data-status then has its exit status); data-waits
// counts its waits, so that a test can type once the program is waiting.
import { Terminal } from './xterm.mjs';

const page = document.getElementById('page');
const status = document.getElementById('status');
const again = document.getElementById('again');
const fontFamily = '"DejaVu Mono", monospace';
const fontSize = 16;

const terminal = new Terminal({
  cols: 80,
  rows: 25,
  fontFamily,
  fontSize,
  cursorBlink: true,
  scrollback: 1000,
  // The screen's text for screen readers, and for anything else that reads the page.
  screenReaderMode: true,
});

function tell(program, details = {}) {
  page.dataset.program = program;
  Object.assign(page.dataset, details);
}

// The keys typed during one run, as the bytes they send, until the
// program takes them.
class Keyboard {
  constructor() {
    this.bytes = new Uint8Array(0);
    this.wake = null;
    this.encoder = new TextEncoder();
  }

  type(text) {
    const typed = this.encoder.encode(text);
    const bytes = new Uint8Array(this.bytes.length + typed.length);
    bytes.set(this.bytes);
    bytes.set(typed, this.bytes.length);
    this.bytes = bytes;
    if (this.wake) this.wake();
  }

  // Resolves with the number of bytes waiting, 0 when none came within
  // `timeoutMs` (-1: no limit).
  waitForKeys(timeoutMs, keyWait) {
    if (this.bytes.length > 0) return Promise.resolve(this.bytes.length);
    if (timeoutMs < 0) {
      page.dataset.waits = Number(page.dataset.waits) + 1;
      tell(keyWait ? 'key' : 'line');
    }
    return new Promise((resolve) => {
      const timer = timeoutMs < 0 ? null : setTimeout(() => this.woken(resolve, timer), timeoutMs);
      this.wake = () => this.woken(resolve, timer);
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
    return taken;
  }
}

let keyboard = null;  // the running program's

// The program is compiled once; every run instantiates it afresh.
const compiled = WebAssembly.compileStreaming(fetch('agent.wasm')).catch(() =>
  fetch('agent.wasm').then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));

function ended(run, exitStatus) {
  if (keyboard !== run) return;
  keyboard = null;
  // 130 is how the program ends on Ctrl-C, as a shell reports an interrupt.
  const how = exitStatus === 130 ? ' (Ctrl-C)' : '';
  status.textContent = `The program ended with exit status ${exitStatus}${how}.`;
  tell('ended', { status: String(exitStatus) });
  again.hidden = false;
  again.focus();
}

function failed(run, error) {
  if (keyboard !== run) return;
  keyboard = null;
  status.textContent = `The program stopped: ${error}`;
  tell('ended', { status: 'error' });
  again.hidden = false;
}

async function run() {
  const thisRun = new Keyboard();
  keyboard = thisRun;
  again.hidden = true;
  status.textContent = '';
  delete page.dataset.status;
  tell('busy');
  terminal.reset();
  terminal.focus();
  const program = await createAgent({
    page: {
      waitForKeys: (timeoutMs, keyWait) => thisRun.waitForKeys(timeoutMs, keyWait),
      takeKeys: (size) => thisRun.takeKeys(size),
      show: (bytes) => terminal.write(bytes),
    },
    instantiateWasm(imports, receive) {
      compiled.then((module) => WebAssembly.instantiate(module, imports))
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

function start() {
  run().catch((error) => failed(keyboard, error));
}

terminal.onData((data) => {
  if (keyboard) keyboard.type(data);
});
again.addEventListener('click', start);

// The cells are measured when the terminal opens: the font must be there.
document.fonts.load(`${fontSize}px ${fontFamily}`, 'Ж╬').then(() => {
  terminal.open(document.getElementById('terminal'));
  start();
});

// For tests: resolves once everything written so far is on the screen.
window.agentPage = {
  shown: () => new Promise((resolve) => terminal.write('', resolve))
    .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))),
};
