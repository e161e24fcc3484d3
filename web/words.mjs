// The page's own words, in the exercise's language: what it says while it
// loads, when a part of it cannot be loaded, what the program waits for,
// and how a run ended.

export const loading = 'Загрузка программы… Печатать можно уже сейчас: программа получит всё, что вы введёте.';

// The name of the terminal's typing field, for screen readers.
export const terminalInput = 'Ввод в терминал';

// What the program waits for. At a key wait its screen shows nothing new.
export const lineWait = 'Программа ждёт строку: введите её и нажмите Enter.';
export const keyWait = 'Программа ждёт нажатия любой клавиши, чтобы продолжить.';

// A part of the page that did not load, in one sentence, named as a
// visitor sees it and by its file, for whoever serves the page.
export const failedParts = {
  widget: 'Не загрузился терминал (файл xterm.mjs).',
  font: 'Не загрузился шрифт терминала (файл dejavu-mono.woff2).',
  loader: 'Не загрузился загрузчик программы (файл agent.js).',
  program: 'Не загрузилась или повреждена сама программа (файл agent.wasm).',
};

export const noWebAssembly = 'Этот браузер не выполняет WebAssembly (или она в нём отключена), а программа написана на ней: '
  + 'откройте страницу в браузере, где WebAssembly включена.';

export const stopped = 'Программа остановилась из-за ошибки; подробности — в консоли браузера.';

// The table the program draws, as the live region names it: the table
// itself is beside the terminal, for a screen reader to read as one.
export function table(caption, rows, columns) {
  return `Таблица «${caption}»: ${counted(rows, 'строка', 'строки', 'строк')} по ${counted(columns, 'столбцу', 'столбца', 'столбцов')}; `
    + 'рядом с терминалом она есть и как таблица.';
}

// `n` and the form of the word that goes with it: one, a few, many.
function counted(n, one, few, many) {
  const tens = n % 100;
  const units = n % 10;
  if (tens >= 11 && tens <= 14) return `${n} ${many}`;
  if (units === 1) return `${n} ${one}`;
  return `${n} ${units >= 2 && units <= 4 ? few : many}`;
}

// The name of the key whose code is `code`, as the exit status gives it, or
// '' for a code with no name of its own (a letter beyond ASCII, whose code
// is its byte in the program's code page).
function keyName(code) {
  const named = { 0: 'клавиша без своего символа, например стрелка или F5', 8: 'Ctrl-H', 9: 'Tab', 13: 'Enter',
    27: 'Esc', 32: 'пробел', 127: 'Backspace' };
  if (code in named) return named[code];
  if (code > 0 && code < 27) return `Ctrl-${String.fromCharCode(64 + code)}`;
  if (code > 32 && code < 127) return `«${String.fromCharCode(code)}»`;
  return '';
}

// How a run ended, from its exit status (README, "Exit status").
export function ended(status) {
  if (status === 130) return 'Программа прервана клавишами Ctrl-C (код выхода 130).';
  if (status === 3) return 'Программа остановлена переполнением в вычислениях (код выхода 3).';
  if (status === 4) return 'Программа завершилась: ввод закончился или нажата Ctrl-D (код выхода 4).';
  const name = keyName(status);
  const key = name === '' ? 'код последней нажатой клавиши' : `код последней нажатой клавиши: ${name}`;
  return `Программа завершилась с кодом выхода ${status} — это ${key}.`;
}
