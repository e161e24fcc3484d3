// Copies the built page for a static host that lets browsers keep its files
// for a year: every file but index.html is named by its content,
// STEM.HASH.EXT with the first 16 hex digits of the SHA-256 of what it holds
// (agent.3f2a9c0b1d4e5f60.wasm), and every text file's references to the
// renamed files name them so. A file is renamed after the files it names,
// so that its hash covers the names inside it, and a change anywhere gives
// new names to the file and to every file that leads to it; index.html,
// which keeps its name, is the one a browser asks again.
//   node web/hashed-page.mjs SRC DEST      (DEST missing or empty)
//
// A reference is a file's name as it stands in a text, not inside a longer
// name (`agent.js` is not in `magent.js` nor in `agent.js.map`). A name that
// two files in different folders have, a file that names itself, and files
// that name each other have no such order: each fails, saying which.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { dirname, join, posix, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kept = 'index.html';
const textTypes = new Set(['.html', '.htm', '.js', '.mjs', '.cjs', '.css', '.json', '.map', '.svg', '.txt',
  '.xml', '.webmanifest']);
// What may stand next to a name inside a longer one; bytes 128 and up are
// the UTF-8 of a name's letters. Texts are read as Latin-1, a character a
// byte, so that every byte is written back as it was.
const nameByte = 'A-Za-z0-9_.~+\\-\\x80-\\xff';

const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const referenceTo = (names) => new RegExp(`(?<![${nameByte}])(?:${names.map(escaped).join('|')})(?![${nameByte}])`, 'g');

// Whether a file's name is one that hashedName gives: STEM.HASH.EXT, or
// STEM.HASH for a name without an extension.
export const isHashedName = (name) => /^[^/]+\.[0-9a-f]{16}(\.[^./]+)?$/.test(name);

export function hashedName(name, content) {
  const hash = createHash('sha256').update(content).digest('hex').slice(0, 16);
  const extension = posix.extname(name);
  return `${name.slice(0, name.length - extension.length)}.${hash}${extension}`;
}

const isHtml = (path) => ['.html', '.htm'].includes(posix.extname(path).toLowerCase());

// A page's inline styles and scripts are let in by their hashes in its
// Content-Security-Policy: a name renamed inside one changes its hash, which
// the policy must then give in place of the old one, or the browser would
// refuse the block.
const inlineBlocks = (html) => [...html.matchAll(/<(style|script)\b[^>]*>([\s\S]*?)<\/\1>/gi)].map((m) => m[2]);
const policyHash = (block) => `'sha256-${createHash('sha256').update(Buffer.from(block, 'latin1')).digest('base64')}'`;
function renamedKeepingInlineHashes(html, rename) {
  const before = inlineBlocks(html);
  let renamed = rename(html);
  inlineBlocks(renamed).forEach((block, i) => {
    if (block !== before[i]) renamed = renamed.replaceAll(policyHash(before[i]), policyHash(block));
  });
  return renamed;
}

// `files`: a Map of paths ('/' between folders) to their bytes. Gives the
// same for the page as the host serves it.
export function hashedPage(files) {
  const paths = [...files.keys()];
  const named = new Map();  // a name: the paths of the files that have it
  for (const path of paths) {
    const name = posix.basename(path);
    if (name !== kept) named.set(name, [...(named.get(name) ?? []), path]);
  }
  const names = [...named.keys()].sort((a, b) => b.length - a.length);
  const isText = (path) => textTypes.has(posix.extname(path).toLowerCase());

  // What each text names: the paths it leads to.
  const leadsTo = new Map();
  for (const path of paths) {
    const found = new Set();
    if (isText(path) && names.length > 0) {
      for (const [name] of files.get(path).toString('latin1').matchAll(referenceTo(names))) {
        const targets = named.get(name);
        if (targets.length > 1)
          throw new Error(`${path} names ${name}, which is ambiguous: ${targets.join(' or ')}`);
        if (targets[0] === path)
          throw new Error(`${path} names itself: its hash cannot cover its own name`);
        found.add(targets[0]);
      }
    }
    leadsTo.set(path, [...found].sort());
  }

  // Each file after the files it leads to.
  const order = [];
  const state = new Map();  // 'visiting' while its own are ordered, then 'done'
  const visit = (path, trail) => {
    if (state.get(path) === 'done') return;
    if (state.get(path) === 'visiting') {
      const cycle = [...trail.slice(trail.indexOf(path)), path];
      throw new Error(`${cycle.join(' -> ')}: files that name each other cannot all be named by their content`);
    }
    state.set(path, 'visiting');
    for (const target of leadsTo.get(path)) visit(target, [...trail, path]);
    state.set(path, 'done');
    order.push(path);
  };
  for (const path of [...paths].sort()) visit(path, []);

  const renamed = new Map();  // an old name: its new one
  const page = new Map();
  for (const path of order) {
    let content = files.get(path);
    const targets = leadsTo.get(path);
    if (targets.length > 0) {
      const to = new Map(targets.map((target) => [posix.basename(target), renamed.get(posix.basename(target))]));
      const rename = (text) => text.replace(referenceTo([...to.keys()].sort((a, b) => b.length - a.length)),
        (name) => to.get(name));
      content = Buffer.from(isHtml(path) ? renamedKeepingInlineHashes(content.toString('latin1'), rename)
        : rename(content.toString('latin1')), 'latin1');
    }
    const name = posix.basename(path);
    const newName = name === kept ? name : hashedName(name, content);
    renamed.set(name, newName);
    const newPath = posix.join(posix.dirname(path), newName);
    if (page.has(newPath)) throw new Error(`${path} would be ${newPath}, which another file is already`);
    page.set(newPath, content);
  }
  return page;
}

function filesIn(folder) {
  const files = new Map();
  for (const entry of readdirSync(folder, { recursive: true, withFileTypes: true })) {
    if (entry.isDirectory()) continue;
    const path = join(entry.parentPath ?? entry.path, entry.name);
    files.set(relative(folder, path).split(sep).join('/'), readFileSync(path));
  }
  return files;
}

function main([source, destination]) {
  if (!source || !destination) {
    console.error('usage: node web/hashed-page.mjs SRC DEST');
    return 2;
  }
  let there = [];
  try {
    there = readdirSync(destination);
  } catch {
    // missing: made below
  }
  if (there.length > 0) {
    console.error(`hashed-page: ${destination} is not empty`);
    return 1;
  }
  try {
    mkdirSync(destination, { recursive: true });
    for (const [path, content] of hashedPage(filesIn(source))) {
      const target = join(destination, ...path.split('/'));
      mkdirSync(dirname(target), { recursive: true });
      writeFileSync(target, content);
    }
  } catch (error) {
    console.error(`hashed-page: ${error.message}`);
    return 1;
  }
  return 0;
}

// Run as a command (the module's own path may be reached through a link).
if (process.argv[1] && realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  process.exitCode = main(process.argv.slice(2));
}
