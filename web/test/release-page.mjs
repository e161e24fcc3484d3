// The page of a release (packaging/release.sh) as a static host serves it:
// the folder of its tarball, served by Python's http.server, plays the
// typical session typed key by key in headless Chromium with the screens of
// the native program on a pseudo-terminal; every file it loads is there and
// named by its content's hash, but for index.html.
//   AGENT_PAGE_DIR=FOLDER node --test web/test/release-page.mjs
// (AGENT_NATIVE and AGENT_PTY_SCREENS name the native program and its
// player, as for the other browser tests: tests/check_release.sh runs it.)
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { isHashedName } from '../hashed-page.mjs';
import { assertSameScreens, keysTyping, pageFolder, playInBrowser, playOnLinux, root, startBrowser } from './harness.mjs';

const typical = keysTyping(readFileSync(join(root, 'tests/sessions/typical.in'), 'utf8'));

// Python's static server on a port the system chooses, which it names in
// its first line.
function servedByPython(folder) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`python3 -m http.server ended with ${code}`)));
    let said = '';
    server.stdout.on('data', (data) => {
      said += data;
      const port = said.match(/ port (\d+) /)?.[1];
      if (port) resolve({ url: `http://127.0.0.1:${port}/`, close: () => server.kill() });
    });
  });
}

let chromium;
let python;
before(async () => {
  chromium = await startBrowser();
  python = await servedByPython(pageFolder);
});
after(async () => {
  python?.close();
  await chromium?.close();
});

test('the release page, served by python3 -m http.server, plays the typical session as the native program does', async () => {
  const page = await chromium.browser.newPage();
  const loaded = [];
  page.on('response', (response) => loaded.push({ path: new URL(response.url()).pathname, status: response.status() }));
  // The renamed names inside index.html must leave its policy letting in its
  // own inline styles.
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(`${e.violatedDirective}: ${e.blockedURI}`));
  });
  await page.goto(python.url);
  const web = await playInBrowser(page, typical);
  assertSameScreens(web, playOnLinux(typical), 113);
  assert.deepEqual(await page.evaluate(() => window.violations), []);
  await page.close();

  assert.ok(loaded.length > 5, `the page loaded ${loaded.map((file) => file.path).join(', ')}`);
  for (const { path, status } of loaded) {
    assert.equal(status, 200, path);
    if (path === '/') continue;
    const hash = createHash('sha256').update(readFileSync(join(pageFolder, path))).digest('hex').slice(0, 16);
    const name = path.slice(1);
    assert.ok(isHashedName(name) && name.includes(`.${hash}`), `${path} is named by its content's hash`);
  }
});
