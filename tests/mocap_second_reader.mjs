// A second BVH reader checks ours: three.js's BVHLoader reads the recording,
// plays its clip at the frames of our CSV (kalvern walks from-mocap
// --joint-positions) and must find every joint at the same world position,
// to 1e-4 of the file's units (metres in the shared recording).
// node mocap_second_reader.mjs NODE_MODULES BVH OURS.csv
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import path from 'node:path';

const [modules, bvhPath, csvPath] = process.argv.slice(2);
const THREE = await import(pathToFileURL(path.join(modules, 'three/build/three.module.js')).href);
const { BVHLoader } = await import(pathToFileURL(path.join(modules, 'three/examples/jsm/loaders/BVHLoader.js')).href);

const result = new BVHLoader().parse(readFileSync(bvhPath, 'utf8'));
const bones = result.skeleton.bones;
const root = bones[0];
const mixer = new THREE.AnimationMixer(root);
mixer.clipAction(result.clip).play();

const ours = new Map(); // "frame joint" -> [x, y, z]
const frames = new Set();
for (const line of readFileSync(csvPath, 'utf8').trim().split('\n').slice(1)) {
  const [frame, joint, x, y, z] = line.split(',');
  ours.set(`${frame} ${joint}`, [Number(x), Number(y), Number(z)]);
  frames.add(Number(frame));
}
const frameTime = result.clip.tracks[0].times[1] - result.clip.tracks[0].times[0];

let worst = 0, where = '', compared = 0, missing = [];
const p = new THREE.Vector3();
for (const frame of [...frames].sort((a, b) => a - b)) {
  mixer.setTime(frame * frameTime);
  root.updateMatrixWorld(true);
  for (const bone of bones) {
    if (bone.name === 'ENDSITE') continue;
    const mine = ours.get(`${frame} ${bone.name}`);
    if (!mine) { missing.push(`${bone.name} at frame ${frame}`); continue; }
    bone.getWorldPosition(p);
    const d = Math.max(Math.abs(p.x - mine[0]), Math.abs(p.y - mine[1]), Math.abs(p.z - mine[2]));
    if (d > worst) { worst = d; where = `${bone.name} at frame ${frame}`; }
    ++compared;
  }
}
if (missing.length) {
  console.error(`our reader has no position for ${missing.length} joints, first ${missing[0]}`);
  process.exit(1);
}
console.log(`${compared} joint positions at ${frames.size} frames compared; largest difference ${worst.toExponential(3)} (${where})`);
if (!(compared > 0) || !(worst <= 1e-4)) {
  console.error('the two readers disagree beyond 1e-4');
  process.exit(1);
}
