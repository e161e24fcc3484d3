// Writes the page's index.html from its template: the program's first
// screen, the page's styles inline with their hash in its policy, and its
// words, so that its first paint shows what the program shows first and
// waits for no other file.
//   node web/first-screen.mjs PAGE_FOLDER TEMPLATE OUTPUT STYLESHEET...
// The first screen is the program's own: agent.js and agent.wasm of
// PAGE_FOLDER run here, under Node.js, with no keys, and what they write
// until the program waits for its first line is put on a screen of 80 x 25
// cells as a terminal puts it.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

import * as words from './words.mjs';

const columns = 80;
const rows = 25;

// What the program writes until it first waits for a line.
async function programOutput(folder) {
  const context = vm.createContext({ WebAssembly, console, setTimeout, clearTimeout, TextDecoder, TextEncoder, performance });
  const createAgent = vm.runInContext(`${readFileSync(join(folder, 'agent.js'), 'utf8')}\ncreateAgent`, context);
  const compiled = await WebAssembly.compile(readFileSync(join(folder, 'agent.wasm')));
  const shown = [];
  return new Promise((resolve, reject) => {
    createAgent({
      page: {
        waitForKeys: (timeoutMs, keyWait) => {
          if (keyWait || timeoutMs >= 0) reject(new Error('the program waited for something else than its first line'));
          resolve(Buffer.concat(shown).toString('utf8'));
          return new Promise(() => {});  // the keys that never come
        },
        takeKeys: () => new Uint8Array(0),
        show: (bytes) => shown.push(Buffer.from(bytes)),
      },
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance), reject);
        return {};
      },
    }).then((program) => program.ccall('main', 'number', [], [], { async: true })).then(
      () => reject(new Error('the program ended without waiting for a line')), reject);
  });
}

// The screen after `output`: its rows and the cursor. It knows what the
// first screen is made of (the screen clear, line ends, text) and nothing
// more, so that anything else stops the build rather than showing wrong.
function screenAfter(output) {
  const screen = Array.from({ length: rows }, () => []);
  let row = 0;
  let column = 0;
  const sequences = { '\x1b[H': () => { row = 0; column = 0; }, '\x1b[2J': () => screen.forEach((r) => r.splice(0)) };
  for (let i = 0; i < output.length;) {
    const sequence = Object.keys(sequences).find((s) => output.startsWith(s, i));
    if (sequence) {
      sequences[sequence]();
      i += sequence.length;
      continue;
    }
    const [c] = String.fromCodePoint(output.codePointAt(i));
    i += c.length;
    if (c === '\r') {
      column = 0;
    } else if (c === '\n') {
      if (++row === rows) throw new Error('the first screen scrolls');
    } else if (c >= ' ' && c !== '\x7f') {
      if (column === columns) throw new Error('the first screen wraps a line');
      screen[row][column++] = c;
    } else {
      throw new Error(`the first screen has a control character the page does not draw: ${JSON.stringify(c)}`);
    }
  }
  const text = screen.map((cells) => Array.from(cells, (c) => c ?? ' ').join('').trimEnd());
  while (text.length > 0 && text[text.length - 1] === '') text.pop();
  return { text: text.join('\n'), cursor: { row, column } };
}

const escapeHtml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const sha256 = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

const [folder, template, output, ...stylesheets] = process.argv.slice(2);
const screen = screenAfter(await programOutput(folder));
const styles = [
  ...stylesheets.map((file) => readFileSync(file, 'utf8')),
  `#first-screen { --cursor-row: ${screen.cursor.row}; --cursor-column: ${screen.cursor.column}; }\n`,
].join('\n');
const filled = {
  'style hash': sha256(styles),
  styles,
  // A line feed right after <pre> is not the pre's: the screen's own first
  // line comes after it.
  'first screen': `\n${escapeHtml(screen.text)}`,
  loading: words.loading,
  'terminal input': words.terminalInput,
};
const page = readFileSync(template, 'utf8').replace(/\{\{([a-z ]+)\}\}/g, (marker, name) => {
  if (!(name in filled)) throw new Error(`${template}: no text for ${marker}`);
  return filled[name];
});
writeFileSync(output, page);
