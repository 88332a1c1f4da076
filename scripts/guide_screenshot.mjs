// Screenshots of viewer pages in headless Chromium, one browser for all:
//   node guide_screenshot.mjs PAGE.html FRAME SHOT.png [PAGE FRAME SHOT]...
// Each page is shown at 1000 x 700, played for a moment, then scrubbed to
// FRAME (the camera keeps its offset from the Master, so what was played
// before does not move it) and photographed.  Prints, per shot, one line of
// JSON with what the page shows: the frame, the Master's place and the
// numbers beside the view.
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tools/node/package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
if (args.length === 0 || args.length % 3 !== 0) {
  console.error('usage: node guide_screenshot.mjs PAGE.html FRAME SHOT.png [PAGE FRAME SHOT]...');
  process.exit(2);
}
const executablePath = ['chromium', 'chromium-browser']
  .flatMap((n) => (process.env.PATH || '').split(':').map((d) => path.join(d, n)))
  .concat(['/usr/bin/chromium'])
  .find((p) => existsSync(p));
const browser = await chromium.launch({ executablePath, args: ['--use-gl=swiftshader', '--enable-unsafe-swiftshader'] });
let failed = false;
try {
  for (let i = 0; i < args.length; i += 3) {
    const [pagePath, frame, shot] = [args[i], Number(args[i + 1]), args[i + 2]];
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    const errors = [];
    page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
    await page.goto(pathToFileURL(path.resolve(pagePath)).href);
    await page.waitForFunction(() => window.viewerState && (window.viewerState.ready || window.viewerState.error),
      null, { timeout: 60000 });
    await page.evaluate(() => window.viewerPlay(true));
    await page.waitForTimeout(300);
    const shown = await page.evaluate((f) => {
      const s = window.viewerSeek(f);
      const text = (id) => (document.getElementById(id) || {}).textContent;
      return { frame: s.frame, master: s.master, error: window.viewerState.error,
        numbers: ['frame', 'speed', 'fadeL', 'fadeR'].map((id) => [id, text(id)]) };
    }, frame);
    await page.screenshot({ path: shot });
    await page.close();
    if (shown.error) errors.push(`the page says: ${shown.error}`);
    if (shown.frame !== frame) errors.push(`scrubbing to ${frame} shows frame ${shown.frame}`);
    for (const e of errors) console.error(`${pagePath}: ${e}`);
    failed ||= errors.length > 0;
    console.log(JSON.stringify({ page: pagePath, shot, ...shown }));
  }
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
