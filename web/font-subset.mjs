// Cuts the terminal's font down to the characters the page can show: those
// of code page 866, as the program has them (console/cp866.h), and those of
// the page's own texts.
//   node web/font-subset.mjs FONT CP866_HEADER OUTPUT [TEXT_FILE...]
import { readFileSync, writeFileSync } from 'node:fs';
import subsetFont from 'subset-font';

const [font, header, output, ...textFiles] = process.argv.slice(2);

// The characters of bytes 128 to 255: the string literals of `upper_half`.
function upperHalf(source) {
  const definition = source.slice(source.indexOf('upper_half ='), source.indexOf(';', source.indexOf('upper_half =')));
  const text = [...definition.matchAll(/U"((?:[^"\\]|\\.)*)"/g)].map((literal) => literal[1]).join('')
    .replace(/\\u([0-9A-Fa-f]{4})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
  if ([...text].length !== 128) throw new Error(`${header}: upper_half has ${[...text].length} characters, not 128`);
  return text;
}

const ascii = String.fromCharCode(...Array.from({ length: 95 }, (_, i) => 32 + i));
const pageText = textFiles.map((file) => readFileSync(file, 'utf8')).join('');
const characters = new Set([...ascii, ...upperHalf(readFileSync(header, 'utf8')), ...pageText]);
const text = [...characters].filter((c) => c >= ' ').join('');
writeFileSync(output, await subsetFont(readFileSync(font), text, { targetFormat: 'woff2' }));
