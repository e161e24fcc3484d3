// The page as a screen reader and the system's colours give it: the
// accessibility tree has the terminal under its Russian name, its typing
// field too, nothing of the widget's own live region, the status of each
// wait in words, and the table as a table; under forced colours the
// terminal takes the system's.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as words from '../words.mjs';
import {
  keysTyping, playInBrowser, root, screenshotOfTheCells, untilSettled, untilWaitingAfter, useBrowser,
} from './harness.mjs';
import { readPng } from './png.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));

const browser = useBrowser();

// The accessibility tree as the browser gives it to a screen reader: its
// nodes that are not ignored, each with its role, name and children.
async function accessibilityTree(page) {
  const cdp = await page.context().newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const shown = (node) => ({
    role: node.role?.value,
    name: node.name?.value ?? '',
    live: node.properties?.find((p) => p.name === 'live')?.value.value,
    children: () => (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).flatMap((child) => (child.ignored
      ? shown(child).children() : [shown(child)])),
  });
  return nodes.filter((node) => !node.ignored).map(shown);
}

// Whether the element `selector` is in the tree at all.
async function inTheTree(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  const { root: document } = await cdp.send('DOM.getDocument');
  const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: document.nodeId, selector });
  const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
  await cdp.detach();
  return !nodes[0].ignored;
}

// The text of a node: its leaves' names.
const textOf = (node) => {
  const children = node.children();
  return children.length === 0 ? node.name : children.map(textOf).filter(Boolean).join(' ');
};

test('the terminal and its typing field have Russian names, on roles that carry them, and the widget\'s live region is not in the tree', async () => {
  const page = await browser.openPage();
  const named = async (role, name) => (await accessibilityTree(page)).some((node) => node.role === role && node.name === name);
  // The first screen's field, then the widget's.
  assert.ok(await named('textbox', words.terminalInput), 'the first screen\'s typing field');
  assert.ok(await named('region', 'Терминал программы'), 'the terminal');
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  assert.ok(await named('textbox', words.terminalInput), 'the widget\'s typing field');
  assert.ok(await named('region', 'Терминал программы'), 'the terminal, the widget in it');
  assert.equal(await inTheTree(page, '.xterm .live-region'), false, 'the widget\'s own live region');
  const tree = await accessibilityTree(page);
  assert.ok(!tree.some((node) => /Too much output|Terminal input/.test(node.name)), 'no English of the widget\'s');
  assert.deepEqual(tree.filter((node) => node.live === 'assertive').map(textOf), [], 'no assertive region');
  await page.close();
});

test('the status line says what the program waits for: a line, or any key at a key wait, whose screen stays as it was', async () => {
  const page = await browser.openPage();
  const said = [];
  await playInBrowser(page, typical.slice(0, 15), {
    atKeyWait: async () => said.push(await page.$eval('#status', (e) => e.textContent)),
  });
  said.push(await page.$eval('#status', (e) => e.textContent));
  assert.deepEqual(said, [words.keyWait, words.lineWait]);
  const status = (await accessibilityTree(page)).find((node) => node.role === 'status');
  assert.equal(textOf(status), words.lineWait);
  await page.close();
});

test('the table is offered as a table with its caption, its columns\' captions and its numbers as shown, and named in the live region', async () => {
  const page = await browser.openPage();
  let table;
  let spoken;
  let terminalRows;
  await playInBrowser(page, typical, {
    atKeyWait: async (n) => {
      if (n !== 2) return;
      table = (await accessibilityTree(page)).find((node) => node.role === 'table');
      spoken = await page.$eval('#spoken', (e) => e.textContent);
      terminalRows = await page.evaluate(() => window.agentPage.rows());
    },
  });
  assert.ok(table, 'a table in the tree');
  assert.equal(table.name, 'Массив данных');
  const rows = table.children().flatMap((node) => (node.role === 'row' ? [node] : node.children()))
    .filter((node) => node.role === 'row');
  const cells = rows.map((row) => row.children().map((cell) => [cell.role, textOf(cell)]));
  assert.deepEqual(cells[0], ['Столбец 1', 'Столбец 2', 'Столбец 3', 'Столбец 4', 'Стоблец 5'].map((c) => ['columnheader', c]));
  assert.equal(cells.length, 9);
  assert.deepEqual(cells[1].map(([, text]) => text), ['1e+00', '2e+00', '3e+00', '4e+00', '5']);
  assert.deepEqual(cells[8].map(([, text]) => text), ['3.6e+01', '3.7e+01', '3.8e+01', '3.9e+01', '40']);
  assert.ok(cells.slice(1).every((row) => row.every(([role]) => role === 'cell')));
  // The terminal's own rows stay as they are, frame and all.
  assert.ok(terminalRows.some((row) => row.startsWith('╔═════════════╦')), 'the terminal\'s rows have the frame');
  assert.ok(spoken.endsWith(`Сумма элементов массива = 820\n\n${words.table('Массив данных', 8, 5)}`), spoken);
  assert.doesNotMatch(spoken, /[║═╔╚╟─]/, 'no box-drawing characters are read out');
  await page.close();
});

test('under forced colours the terminal has the system\'s colours, and its own again without them', async () => {
  const page = await browser.openPage((opening) => opening.emulateMedia({ forcedColors: 'active', colorScheme: 'light' }));
  await untilWaitingAfter(page, 0);
  await untilSettled(page);
  // The background at a cell of an empty row, the darkest pixel of the prompt's row.
  const colours = async () => {
    const shot = readPng(await screenshotOfTheCells(page));
    const empty = shot.brightness(Math.floor(shot.width / 2), Math.floor(shot.height * 20.5 / 25));
    let darkest = 255;
    let lightest = 0;
    const y = Math.floor(shot.height * 4.5 / 25);
    for (let x = 0; x < shot.width / 2; ++x) {
      darkest = Math.min(darkest, shot.brightness(x, y));
      lightest = Math.max(lightest, shot.brightness(x, y));
    }
    return { empty, darkest, lightest };
  };
  const forced = await colours();
  assert.ok(forced.empty > 240 && forced.darkest < 60, `the system's Canvas and CanvasText: ${JSON.stringify(forced)}`);
  await page.emulateMedia({ forcedColors: 'none' });
  await page.waitForFunction(() => !matchMedia('(forced-colors: active)').matches);
  await page.evaluate(() => window.agentPage.shown());
  const own = await colours();
  assert.ok(own.empty < 20 && own.lightest > 200, `white on black: ${JSON.stringify(own)}`);
  await page.close();
});
