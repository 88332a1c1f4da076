// The viewer page in headless Chromium: it loads from the file system with no
// page error, its clip lasts the played frames / fps, scrubbing to a frame
// shows the Master where the CSV has it, an arrow key moves one frame wherever
// the focus is, the fades read as numbers, the markers take their foot's
// colour with a step under each raised one, and a screenshot is not blank.
// With --feet, the drawn person at every frame: thigh and shin joined at the
// knee, from the hip to the ankle above the foot, their lengths as standing
// (--thigh), the knee bent forward along the foot, the sole and toe down on
// the ground where the foot is planted.
//   node viewer_check.mjs PAGE.html PAGE.csv SCREENSHOT.png [--fps 24] [--master NAME]
//        [--feet LEFT,RIGHT [--balls LEFT,RIGHT] --thigh LENGTH] [--shots PREFIX]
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
const feet = option('--feet', null);
const balls = option('--balls', null);
const thighLength = Number(option('--thigh', 'NaN'));
const shots = option('--shots', null);
const [page_path, csv_path, shot_path] = args;
const problems = [];
const check = (ok, what) => { if (!ok) problems.push(what); };

// The marker at a position: a flat disc standing there.
const nodeAt = (nodes, at) => Object.entries(nodes).find(([name, n]) =>
  !name.endsWith('(drawn)') && n.box && n.box.high[1] - n.box.low[1] < 0.01 &&
  n.position.every((v, i) => Math.abs(v - at[i]) < 1e-6));
const reddish = (c) => c && c[0] > c[2] + 0.1;
const bluish = (c) => c && c[2] > c[0] + 0.1;

const v3 = {
  sub: (a, b) => a.map((v, i) => v - b[i]),
  add: (a, b) => a.map((v, i) => v + b[i]),
  dot: (a, b) => a.reduce((s, v, i) => s + v * b[i], 0),
  len: (a) => Math.hypot(...a),
  turn: (q, v) => { // q = [x, y, z, w]
    const [x, y, z, w] = q;
    const t = [2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])];
    return [v[0] + w * t[0] + y * t[2] - z * t[1], v[1] + w * t[1] + z * t[0] - x * t[2], v[2] + w * t[2] + x * t[1] - y * t[0]];
  },
};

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

  await checkKeys(page, frames);
  const walkData = await page.evaluate(() => JSON.parse(document.getElementById('walk-data').textContent));
  await checkFades(page, frames);
  await checkMarkers(page, walkData);
  if (feet) await checkPerson(page, frames, walkData, feet.split(','), (balls || ',').split(','), thighLength);
  if (shots) await takeShots(page, frames, shots);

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

// One frame on or back per arrow key, on the page, on the slider and on a
// button alike; a space on a focused button plays or pauses once.
async function checkKeys(page, frames) {
  if (frames.length < 4) return;
  const k = Math.floor(frames.length / 2);
  for (const focus of [null, '#scrub', '#next']) {
    await page.evaluate((f) => window.viewerSeek(f), frames[k]);
    if (focus) await page.focus(focus);
    else await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const where = focus ? `with ${focus} focused` : 'on the page';
    await page.keyboard.press('ArrowRight');
    const on = await page.evaluate(() => [window.viewerState.frame, document.getElementById('scrub').value]);
    check(on[0] === frames[k + 1] && on[1] === String(k + 1),
      `ArrowRight ${where} from frame ${frames[k]} shows ${on[0]} (slider at ${on[1]}), not ${frames[k + 1]}`);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    const back = await page.evaluate(() => window.viewerState.frame);
    check(back === frames[k - 1], `two ArrowLeft ${where} from frame ${frames[k + 1]} show ${back}, not ${frames[k - 1]}`);
  }
  await page.evaluate(() => window.viewerPlay(false));
  await page.focus('#play');
  await page.keyboard.press(' ');
  const playing = await page.evaluate(() => window.viewerState.playing);
  await page.evaluate(() => { window.viewerPlay(false); document.activeElement.blur(); });
  check(playing, 'a space on the focused play button does not start playing');
}

// Every frame's fades read as numbers.
async function checkFades(page, frames) {
  const bad = await page.evaluate((all) => {
    const out = [];
    for (const f of all) {
      window.viewerSeek(f);
      for (const id of ['fadeL', 'fadeR']) {
        const t = document.getElementById(id).textContent;
        if (!/^-?\d+\.\d\d$/.test(t)) out.push(`frame ${f}: ${id} reads "${t}"`);
      }
    }
    return out;
  }, frames);
  check(bad.length === 0, `fades that are not numbers: ${bad.slice(0, 4).join('; ')}`);
}

// The markers in their foot's colour, the first the left's; a step under a
// raised marker, from the ground to it; none under a marker on the ground.
async function checkMarkers(page, data) {
  await page.evaluate(() => window.viewerSeek(0));
  const nodes = await page.evaluate(() => window.viewerInspect());
  const steps = Object.entries(nodes).filter(([name]) => / step \(drawn\)$/.test(name));
  let raised = 0;
  data.markers.forEach((m, i) => {
    const found = nodeAt(nodes, m);
    check(found, `no marker node at ${m}`);
    if (!found) return;
    const [name, n] = found;
    check(i % 2 === 0 ? reddish(n.colour) : bluish(n.colour), `marker ${i} (${name}) has the colour ${n.colour}`);
    const under = steps.filter(([, s]) => s.box && s.box.low[0] <= m[0] && m[0] <= s.box.high[0] &&
      s.box.low[2] <= m[2] && m[2] <= s.box.high[2] && Math.abs(s.box.high[1] - m[1]) < 1e-5);
    if (m[1] > 0.002) {
      raised += 1;
      check(under.length === 1 && Math.abs(under[0][1].box.low[1]) < 1e-5 &&
        (i % 2 === 0 ? reddish(under[0][1].colour) : bluish(under[0][1].colour)),
        `marker ${i} (${name}) at height ${m[1]} has ${under.length} steps under it reaching its height from the ground`);
    }
  });
  check(steps.length === raised, `${steps.length} steps for ${raised} raised markers`);
}

// The drawn person at every frame.
async function checkPerson(page, frames, data, footNames, ballNames, thigh) {
  const seen = await page.evaluate((all) => all.map((f) => { window.viewerSeek(f); return window.viewerInspect(); }), frames);
  const ankleHeight = 0.05;
  let worst = { joint: 0, length: 0, ground: 0 }, bent = 0, straight = 0, planted = 0, stretch = 0;
  seen.forEach((nodes, k) => {
    const f = frames[k];
    ['L', 'R'].forEach((side, s) => {
      const th = nodes[`Thigh ${side} (drawn)`], sh = nodes[`Shin ${side} (drawn)`], foot = nodes[footNames[s]];
      if (!th || !sh || !foot) { check(false, `frame ${f}: no thigh, shin or ${footNames[s]} on the ${side} side`); return; }
      const hip = th.position, knee = v3.add(th.position, v3.turn(th.rotation, [0, th.scale[1], 0]));
      const ankle = v3.add(sh.position, v3.turn(sh.rotation, [0, sh.scale[1], 0]));
      const want = v3.add(foot.position, v3.turn(foot.rotation, [0, ankleHeight, 0]));
      worst.joint = Math.max(worst.joint, v3.len(v3.sub(knee, sh.position)), v3.len(v3.sub(ankle, want)));
      // as long as standing, or straight and both stretched alike
      const a = th.scale[1], b = sh.scale[1];
      const reach = v3.len(v3.sub(want, hip));
      if (reach < 2 * thigh - 1e-6) {
        bent += 1;
        worst.length = Math.max(worst.length, Math.abs(a - thigh), Math.abs(b - thigh));
        const forward = v3.turn(foot.rotation, [0, 0, -1]);
        const mid = v3.add(hip, v3.sub(want, hip).map((v) => v / 2));
        const ahead = v3.dot(v3.sub(knee, mid), forward);
        check(ahead > 0, `frame ${f}: the ${side} knee is ${ahead.toFixed(4)} behind its leg`);
      } else {
        straight += 1;
        stretch = Math.max(stretch, reach / (2 * thigh) - 1);
        worst.length = Math.max(worst.length, Math.abs(a - b), Math.abs(a + b - reach));
      }
      // planted: the lowest point of the sole and toe on the foot's ground
      const fades = data.walk[k].fades;
      if (fades[s] === 0) {
        planted += 1;
        const ball = nodes[ballNames[s]];
        const low = Math.min(foot.box.low[1], ball && ball.box ? ball.box.low[1] : Infinity);
        const marker = data.markers.reduce((best, m) =>
          Math.hypot(m[0] - foot.position[0], m[2] - foot.position[2]) <
          Math.hypot(best[0] - foot.position[0], best[2] - foot.position[2]) ? m : best);
        worst.ground = Math.max(worst.ground, Math.abs(low - marker[1]));
      }
    });
  });
  check(worst.joint < 1e-4, `the legs part from the knee or the ankle by ${worst.joint}`);
  check(worst.length < 1e-4, `a thigh or shin is off its length by ${worst.length} (standing: ${thigh})`);
  check(worst.ground < 0.01, `a planted foot's sole is ${worst.ground} off the ground under it`);
  console.log(`person: ${bent} legs bent, ${straight} straight (stretched up to ${(100 * stretch).toFixed(1)}%), ` +
    `${planted} planted; joints within ${worst.joint.toExponential(1)}, ` +
    `lengths within ${worst.length.toExponential(1)}, planted soles within ${worst.ground.toExponential(1)} of their ground`);
}

async function takeShots(page, frames, prefix) {
  for (const f of [frames[0], frames[Math.floor(frames.length / 4)], frames[Math.floor(frames.length / 2)]]) {
    await page.evaluate((frame) => window.viewerSeek(frame), f);
    await page.screenshot({ path: `${prefix}-${f}.png` });
  }
}
