// The viewer page in headless Chromium: it loads from the file system with no
// page error, its clip lasts the played frames / fps, scrubbing to a frame
// shows the Master where the CSV has it, and a screenshot is not blank.
//   node viewer_check.mjs PAGE.html PAGE.csv SCREENSHOT.png [--fps 24] [--master NAME]
import { readFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tools/node/package.json'));
const { chromium } = require('playwright-core');

const args = process.argv.slice(2);
const option = (name, dflt) => {
  const i = args.indexOf(name);
  if (i < 0) return dflt;
  const v = args[i + 1];
  args.splice(i, 2);
  return v;
};
const fps = Number(option('--fps', '24'));
const masterName = option('--master', null);
const [page_path, csv_path, shot_path] = args;
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

// The CSV's rows of one object, by frame.
const rows = new Map();
const frames = [];
const lines = readFileSync(csv_path, 'utf8').trim().split('\n');
const head = lines[0].split(',');
for (const line of lines.slice(1)) {
  const f = Object.fromEntries(line.split(',').map((v, i) => [head[i], v]));
  const frame = Number(f.frame);
  if (frames[frames.length - 1] !== frame) frames.push(frame);
  if (!rows.has(f.object)) rows.set(f.object, new Map());
  rows.get(f.object).set(frame, [Number(f.x), Number(f.y), Number(f.z)]);
}

const executablePath = ['chromium', 'chromium-browser']
  .flatMap((n) => (process.env.PATH || '').split(':').map((d) => path.join(d, n)))
  .concat(['/usr/bin/chromium'])
  .find((p) => existsSync(p));
const browser = await chromium.launch({ executablePath, args: ['--use-gl=swiftshader', '--enable-unsafe-swiftshader'] });
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console error: ${m.text()}`); });
  await page.goto(pathToFileURL(path.resolve(page_path)).href);
  await page.waitForFunction(() => window.viewerState && (window.viewerState.ready || window.viewerState.error),
    null, { timeout: 60000 });
  const state = await page.evaluate(() => window.viewerState);
  check(!state.error, `the page says: ${state.error}`);

  const last = frames[frames.length - 1];
  check(Math.abs(state.duration - last / fps) < 1e-4, `the clip lasts ${state.duration} s, not ${last / fps} s`);
  check(state.keys === frames.length, `${state.keys} keys for ${frames.length} frames`);
  if (masterName !== null) check(state.masterName === masterName, `the Master is ${state.masterName}, not ${masterName}`);

  // Scrub to a few frames, the Master where the CSV has it.
  let worst = 0;
  const picks = [...new Set([frames[0], frames[Math.floor(frames.length / 3)], frames[Math.floor(frames.length * 0.7)], last])];
  const masterRows = rows.get(state.masterName);
  check(masterRows, `no CSV rows of the Master ${state.masterName}`);
  for (const f of masterRows ? picks : []) {
    const shown = await page.evaluate((frame) => window.viewerSeek(frame), f);
    check(shown.frame === f, `scrubbing to ${f} shows frame ${shown.frame}`);
    const want = masterRows.get(f);
    const d = Math.max(...want.map((v, i) => Math.abs(v - shown.master[i])));
    worst = Math.max(worst, d);
    check(d < 1e-4, `at frame ${f} the Master is at ${shown.master}, the CSV has ${want}`);
  }
  // Playing moves it on, and the frame shown advances.
  await page.evaluate(() => window.viewerSeek(0));
  await page.evaluate(() => window.viewerPlay(true));
  const moved = await page.waitForFunction((first) => window.viewerState.frame > first, frames[0], { timeout: 20000 })
    .then(() => true, () => false);
  check(moved, `after playing the page still shows frame ${frames[0]}`);

  // A frame in the middle of the walk, for the eye and for the blank check.
  await page.evaluate((frame) => window.viewerSeek(frame), picks[Math.min(1, picks.length - 1)]);
  const png = await page.screenshot({ path: shot_path });
  const colours = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Map();
    for (let i = 0; i < px.length; i += 4) {
      const k = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
      seen.set(k, (seen.get(k) || 0) + 1);
    }
    return { distinct: seen.size, commonest: Math.max(...seen.values()) / (px.length / 4) };
  }, png.toString('base64'));
  check(colours.distinct > 50 && colours.commonest < 0.97,
    `the screenshot looks blank: ${colours.distinct} colours, the commonest covers ${(100 * colours.commonest).toFixed(1)}%`);
  problems.push(...errors);
  console.log(`${page_path}: ${state.keys} keys, clip ${state.duration.toFixed(4)} s, Master ${state.masterName} ` +
    `within ${worst.toExponential(2)} of the CSV at frames ${picks.join(' ')}; screenshot ${colours.distinct} colours`);
} finally {
  await browser.close();
}
for (const p of problems) console.log('  ' + p);
process.exit(problems.length ? 1 : 0);
