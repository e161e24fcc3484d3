// What the page's live region says each time the program waits for input:
// the text the program has shown since the last wait, prompt and unfinished
// line included, as a screen reader should speak it.
//
// The program echoes what is typed into a line; a screen reader speaks the
// keys as they are typed already, so that echo is left out: a character
// shown is the echo of the oldest key typed into a line and not yet shown
// when it is that key. Keys taken at a key wait have no echo.
// Control sequences are left out, a backspace takes back the last
// character, and a screen clear forgets what was on the screen before. A
// table drawn with box-drawing characters is named in a sentence rather
// than read out stroke by stroke: the page offers it as a table.
import { framedTable } from './table.mjs';
import * as words from './words.mjs';

const escape = '\x1b';

export class Transcript {
  // `rows`: how many of the last lines are kept, a screen's worth.
  constructor(rows) {
    this.rows = rows;
    this.lines = [''];
    this.echo = '';         // keys typed into a line; [echoAt, end) not yet echoed
    this.echoAt = 0;
    this.sequence = null;   // a control sequence begun and not yet ended
  }

  // Keys typed into a line, as the program takes them.
  typedInLine(text) {
    for (const c of text) if (c === '\r' || (c >= ' ' && c !== '\x7f')) this.echo += c;
  }

  // The program waits for a key: what was typed is not echoed.
  keyWait() {
    this.echo = '';
    this.echoAt = 0;
  }

  shown(text) {
    for (const c of text) this.showCharacter(c);
    if (this.echoAt > 4096) {
      this.echo = this.echo.slice(this.echoAt);
      this.echoAt = 0;
    }
  }

  // The text to speak now: what was shown since the last time, or ''.
  take() {
    const lines = this.lines.map((line) => line.trimEnd());
    this.lines = [''];
    const table = framedTable(lines);
    if (table) lines.splice(table.from, table.to + 1 - table.from, words.table(table.caption, table.rows.length, table.columns.length));
    return lines.join('\n').trim();
  }

  showCharacter(c) {
    if (this.sequence !== null) {
      this.continueSequence(c);
    } else if (c === escape) {
      this.sequence = '';
    } else if (this.echoAt < this.echo.length && this.echo[this.echoAt] === c) {
      ++this.echoAt;
    } else if (c === '\n') {
      this.lines.push('');
      if (this.lines.length > this.rows) this.lines.shift();
    } else if (c === '\b') {
      this.lines[this.lines.length - 1] = [...this.lines[this.lines.length - 1]].slice(0, -1).join('');
    } else if (c === '\t') {
      this.lines[this.lines.length - 1] += ' ';
    } else if (c >= ' ' && c !== '\x7f') {
      this.lines[this.lines.length - 1] += c;
    }
  }

  // ESC [ parameters and a final character, or ESC, intermediate characters
  // (as in ESC ( B) and a final one.
  continueSequence(c) {
    this.sequence += c;
    const controlSequence = this.sequence[0] === '[';
    if (controlSequence ? this.sequence.length === 1 || c < '@' || c > '~' : c >= ' ' && c <= '/') return;
    if (this.sequence === '[2J') this.lines = [''];
    this.sequence = null;
  }
}
