// The page's plain code, in memory: what a key does, what the live region
// says, a table read back from the screen, and the page's words.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { action, keyAction } from '../keys.mjs';
import { Transcript } from '../speech.mjs';
import { framedTable } from '../table.mjs';
import * as words from '../words.mjs';

const keydown = (key, more = {}) => ({
  key, code: more.code ?? '', ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, isComposing: false, keyCode: 0,
  ...more,
});

test('what a key does on the page', () => {
  const cases = [
    [keydown('F5'), false, action.terminal],
    [keydown('Tab', { shiftKey: true }), false, action.terminal],
    [keydown('Tab'), false, action.terminal],
    [keydown('ArrowUp'), false, action.terminal],
    [keydown('Enter'), false, action.terminal],
    [keydown('Escape'), false, action.terminal],
    [keydown('a'), false, action.widget],
    [keydown('ж'), false, action.widget],
    [keydown('Shift', { shiftKey: true }), false, action.widget],
    [keydown('ContextMenu'), false, action.widget],
    [keydown('Process', { keyCode: 229 }), false, action.widget],
    [keydown('Enter', { isComposing: true }), false, action.widget],
    [keydown('Dead'), false, action.widget],
    [keydown('c', { ctrlKey: true, code: 'KeyC' }), false, action.widget],
    [keydown('c', { ctrlKey: true, code: 'KeyC' }), true, action.copy],
    [keydown('с', { ctrlKey: true, code: 'KeyC' }), true, action.copy],  // a Russian layout's key
    [keydown('C', { ctrlKey: true, shiftKey: true, code: 'KeyC' }), true, action.copy],
    [keydown('C', { ctrlKey: true, shiftKey: true, code: 'KeyC' }), false, action.nothing],
    [keydown('c', { ctrlKey: true, altKey: true, code: 'KeyC' }), true, action.widget],
    [keydown('Backspace', { altKey: true }), false, action.eraseWord],
    [keydown('Backspace', { altKey: true, ctrlKey: true }), false, action.terminal],
    [keydown('Backspace'), false, action.terminal],
    [keydown('r', { ctrlKey: true, code: 'KeyR' }), false, action.widget],
    [keydown('X', { ctrlKey: true, shiftKey: true, code: 'KeyX' }), false, action.leave],
    [keydown('Ч', { ctrlKey: true, shiftKey: true, code: 'KeyX' }), true, action.leave],  // a Russian layout's key
    [keydown('x', { ctrlKey: true, code: 'KeyX' }), false, action.widget],
    [keydown('X', { ctrlKey: true, shiftKey: true, altKey: true, code: 'KeyX' }), false, action.widget],
  ];
  for (const [event, hasSelection, expected] of cases)
    assert.equal(keyAction(event, hasSelection), expected, `${JSON.stringify(event)} with${hasSelection ? '' : 'out'} a selection`);
});

// Plays `steps` on a transcript: ['typed', text], ['shown', text],
// ['keyWait'], and ['take', what it must say].
function play(steps) {
  const transcript = new Transcript(25);
  for (const [step, text] of steps) {
    if (step === 'typed') transcript.typedInLine(text);
    else if (step === 'shown') transcript.shown(text);
    else if (step === 'keyWait') transcript.keyWait();
    else assert.equal(transcript.take(), text);
  }
}

test('the live region says what was shown since the last wait, prompt and unfinished line included', () => {
  play([
    ['shown', '\x1b[H\x1b[2J\r\n\r\n - Здравствуйте?\r\n\r\nВведите страну:\r\n'],
    ['take', '- Здравствуйте?\n\nВведите страну:'],
    ['take', ''],
    ['shown', 'Цена: '],
    ['take', 'Цена:'],
  ]);
});

test('the echo of keys typed into a line is not said again, keys taken at a key wait have none', () => {
  play([
    ['shown', 'Страна:\r\n'],
    ['take', 'Страна:'],
    ['typed', 'И'], ['shown', 'И'], ['take', ''],
    ['typed', 'т'], ['shown', 'т'], ['take', ''],
    ['typed', '\x7f'], ['shown', '\b \b'], ['take', ''],
    ['typed', 'талия\r'], ['shown', 'талия\r\n - Да, например, Италия.\r\n'],
    ['take', '- Да, например, Италия.'],
    // A paste typed ahead: all its echo first, then what the program says.
    ['typed', '350\rk'], ['shown', '350\r\nk350 - это дорого!\r\n'],
    ['take', '350 - это дорого!'],
    ['keyWait'],
    ['shown', '\x1b[H\x1b[2J\r\nМассив M:\r\n'],
    ['take', 'Массив M:'],
  ]);
});

test('a key wait forgets keys that are never echoed, and only the last screen of lines is kept', () => {
  play([
    ['typed', 'k'], ['keyWait'],
    ['shown', 'keep\r\n'],
    ['take', 'keep'],
  ]);
  const transcript = new Transcript(3);
  transcript.shown('1\r\n2\r\n3\r\n4\r\n5');
  assert.equal(transcript.take(), '3\n4\n5');
  transcript.shown('\x1b[1;31mred\x1b[0m\x1b(B\tend');
  assert.equal(transcript.take(), 'red end');
});

const table = [
  '                 Массив',
  '╔═══════╦═══════╗',
  '║ Один  ║  Два  ║',
  '╠═══════╬═══════╣',
  '║  1e+00║      2║',
  '╟───────╫───────╢',
  '║ -3e+00║    4.5║',
  '╚═══════╩═══════╝',
];

test('a table is read back from the rows of the screen: the last whole one, its caption, its columns and its cells', () => {
  const cases = [
    [['before', ...table, 'after'], { caption: 'Массив', columns: ['Один', 'Два'], rows: [['1e+00', '2'], ['-3e+00', '4.5']], from: 1, to: 8 }],
    [table.slice(1), { caption: '', columns: ['Один', 'Два'], rows: [['1e+00', '2'], ['-3e+00', '4.5']], from: 0, to: 6 }],
    [[...table, '', ...table.map((row) => row.replace('Массив', 'Второй').replace('4.5', '6'))],
      { caption: 'Второй', columns: ['Один', 'Два'], rows: [['1e+00', '2'], ['-3e+00', '6']], from: 9, to: 16 }],
    [table.map((row) => `  ${row}`), { caption: 'Массив', columns: ['Один', 'Два'], rows: [['1e+00', '2'], ['-3e+00', '4.5']], from: 0, to: 7 }],
    [table.slice(0, -1), null],  // not drawn to its end yet
    [[...table.slice(0, 4), 'text', ...table.slice(4)], null],
    [['no', 'table'], null],
    [[table[0], table[1], table[7]], null],
  ];
  for (const [rows, expected] of cases) assert.deepEqual(framedTable(rows), expected, rows.join('\n'));
});

test('the live region names a table in a sentence rather than reading its strokes', () => {
  const transcript = new Transcript(25);
  transcript.shown(`Сумма = 3\r\n\r\n${table.join('\r\n')}\r\n`);
  assert.equal(transcript.take(), `Сумма = 3\n\n${words.table('Массив', 2, 2)}`);
});

test('how many rows and columns a table has, in words', () => {
  const cases = [
    [[1, 1], 'Таблица «М»: 1 строка по 1 столбцу; рядом с терминалом она есть и как таблица.'],
    [[2, 3], 'Таблица «М»: 2 строки по 3 столбца; рядом с терминалом она есть и как таблица.'],
    [[8, 5], 'Таблица «М»: 8 строк по 5 столбцов; рядом с терминалом она есть и как таблица.'],
    [[11, 12], 'Таблица «М»: 11 строк по 12 столбцов; рядом с терминалом она есть и как таблица.'],
    [[21, 24], 'Таблица «М»: 21 строка по 24 столбца; рядом с терминалом она есть и как таблица.'],
  ];
  for (const [[rows, columns], said] of cases) assert.equal(words.table('М', rows, columns), said);
});

test('how a run ended, in words', () => {
  const cases = [
    [113, 'Программа завершилась с кодом выхода 113 — это код последней нажатой клавиши: «q».'],
    [13, 'Программа завершилась с кодом выхода 13 — это код последней нажатой клавиши: Enter.'],
    [0, 'Программа завершилась с кодом выхода 0 — это код последней нажатой клавиши: клавиша без своего символа, например стрелка или F5.'],
    [23, 'Программа завершилась с кодом выхода 23 — это код последней нажатой клавиши: Ctrl-W.'],
    [32, 'Программа завершилась с кодом выхода 32 — это код последней нажатой клавиши: пробел.'],
    [166, 'Программа завершилась с кодом выхода 166 — это код последней нажатой клавиши.'],
    [130, 'Программа прервана клавишами Ctrl-C (код выхода 130).'],
    [3, 'Программа остановлена переполнением в вычислениях (код выхода 3).'],
    [4, 'Программа завершилась: ввод закончился или нажата Ctrl-D (код выхода 4).'],
  ];
  for (const [status, said] of cases) assert.equal(words.ended(status), said);
});
