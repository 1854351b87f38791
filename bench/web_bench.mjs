// The page's module against its budget, in node on this machine:
//   the decode-only module (pntg-decode.wasm) under 64 KB, the whole module
//   (pntg.wasm) under 600 KB;
//   the decode of a page under 0.1 ms;
//   a 4000 x 3000 encode within 1.5 times the native tool's.
// Every figure is checked as it is timed: the decoded pages against the
// tool's PBM, the encoded file against the tool's file of the same pixels.
// The tool's encode is timed as a whole run (start, reading a PPM file of
// the pixels, encoding, writing), beside its run on a 1 x 1 image (the
// floor: start and exit), on all processors and pinned to one.
//
//   node bench/web_bench.mjs [--tool build/release/pntg] [--web build/wasm/web]
//                            [--samples ../shared/samples] [--runs 5]
// Exit status 1 when a result is wrong or a budget is missed.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const argv = process.argv.slice(2);
const option = (name, fallback) => (argv.includes(`--${name}`) ? argv[argv.indexOf(`--${name}`) + 1] : fallback);
const tool = resolve(option('tool', join(root, 'build/release/pntg')));
const web = resolve(option('web', join(root, 'build/wasm/web')));
const samplesDir = resolve(option('samples', process.env.PNTG_SAMPLES_DIR || join(root, '../shared/samples')));
const runs = Number(option('runs', 5));

const { createPntg } = await import(pathToFileURL(join(web, 'pntg.js')));
const pntg = await createPntg();
const scratch = mkdtempSync(join(tmpdir(), 'pntg-web-bench-'));
let failed = false;

function report(what, figure, budget, met) {
  console.log(`${what.padEnd(44)} ${figure.padStart(14)}   budget ${budget.padEnd(12)} ${met ? 'met' : 'MISSED'}`);
  failed ||= !met;
}

function wrong(message) {
  console.log(`WRONG: ${message}`);
  failed = true;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Sizes.
for (const [file, budget] of [['pntg-decode.wasm', 64], ['pntg.wasm', 600]]) {
  const bytes = readFileSync(join(web, file));
  const kb = bytes.length / 1024;
  report(`${file} (${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(0)} KB gzipped)`, `${kb.toFixed(1)} KB`,
    `< ${budget} KB`, kb < budget);
}

// Decode: every sample that decodes, checked against the tool's PBM, then
// timed over many rounds.
function filesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? filesBelow(join(folder, e.name)) : e.name.endsWith('.md') ? [] : [join(folder, e.name)]);
}
const candidates = [join(root, 'samples/demo.mac')];
if (statSync(join(samplesDir, 'macpaint'), { throwIfNoEntry: false })) candidates.push(...filesBelow(join(samplesDir, 'macpaint')));
const pages = [];
for (const file of candidates) {
  const bytes = readFileSync(file);
  if (!pntg.info(bytes).willDecode) continue;
  const native = spawnSync(tool, ['decode', '--format', 'pbm', file, '-'], { maxBuffer: 1 << 24 }).stdout;
  const { bits } = pntg.decode(bytes);
  if (!Buffer.from(bits).equals(native.subarray(native.length - bits.length))) wrong(`the decode of ${file}`);
  pages.push(bytes);
}
const rounds = 200;
const perPage = [];
for (let run = 0; run < runs; ++run) {
  const begun = performance.now();
  for (let r = 0; r < rounds; ++r) for (const bytes of pages) pntg.decode(bytes);
  perPage.push((performance.now() - begun) / (rounds * pages.length));
}
report(`decode of a page (${pages.length} files, median of ${runs})`, `${median(perPage).toFixed(4)} ms`, '< 0.1 ms',
  median(perPage) < 0.1);

// Encode of a 4000 x 3000 picture: soft gradients with detail, as a photo.
const width = 4000, height = 3000;
const rgba = new Uint8Array(width * height * 4);
for (let y = 0; y < height; ++y) {
  for (let x = 0; x < width; ++x) {
    const i = (y * width + x) * 4;
    const ripple = 40 * Math.sin(x / 37) * Math.cos(y / 53);
    rgba[i] = Math.max(0, Math.min(255, (x * 255) / width + ripple));
    rgba[i + 1] = Math.max(0, Math.min(255, (y * 255) / height - ripple));
    rgba[i + 2] = (x ^ y) & 255;
    rgba[i + 3] = 255;
  }
}
// The tool reads the pixels from a PPM file, which holds them as they are
// (they are opaque: composing them on white changes nothing).
const ppm = (w, h, pixels) => {
  const rgb = Buffer.alloc(w * h * 3);
  for (let i = 0; i < w * h; ++i) rgb.set(pixels.subarray(i * 4, i * 4 + 3), i * 3);
  return Buffer.concat([Buffer.from(`P6\n${w} ${h}\n255\n`), rgb]);
};
writeFileSync(join(scratch, 'big.ppm'), ppm(width, height, rgba));
writeFileSync(join(scratch, 'tiny.ppm'), ppm(1, 1, Buffer.from([128, 128, 128, 255])));
const TIME = 1700000000;

const wasmTimes = [];
let made;
for (let run = 0; run < runs; ++run) {
  const begun = performance.now();
  made = pntg.encode(rgba, width, height, { name: 'big.mac', time: TIME });
  wasmTimes.push(performance.now() - begun);
}

// One run of the tool: its wall time in ms.
function toolRun(input, pinned) {
  const args = ['encode', input, 'big.mac'];
  const command = pinned ? ['taskset', ['-c', '0', tool, ...args]] : [tool, args];
  const begun = performance.now();
  const run = spawnSync(command[0], command[1], { cwd: scratch, env: { ...process.env, SOURCE_DATE_EPOCH: String(TIME) } });
  const ms = performance.now() - begun;
  if (run.status !== 0) wrong(`pntg encode ${input}: ${run.stderr}`);
  return ms;
}
const native = {};
for (const pinned of [false, true]) {
  for (const input of ['big.ppm', 'tiny.ppm']) {
    native[`${input} ${pinned}`] = median(Array.from({ length: runs }, () => toolRun(input, pinned)));
  }
}
toolRun('big.ppm', false);
if (!readFileSync(join(scratch, 'big.mac')).equals(Buffer.from(made.buffer, made.byteOffset, made.length))) {
  wrong('the 4000 x 3000 encode differs from the tool\'s');
}
rmSync(scratch, { recursive: true, force: true });

const wasm = median(wasmTimes);
console.log(`4000 x 3000 encode, median of ${runs}:`);
console.log(`  pntg.js in node (one thread)              ${wasm.toFixed(1).padStart(8)} ms`);
for (const pinned of [false, true]) {
  const whole = native[`big.ppm ${pinned}`], floor = native[`tiny.ppm ${pinned}`];
  console.log(`  pntg encode ${pinned ? 'on one core ' : 'all cores   '}                  ${whole.toFixed(1).padStart(8)} ms` +
    `   (floor, a 1 x 1 image: ${floor.toFixed(1)} ms)`);
}
const ratio = wasm / native['big.ppm true'];
report('encode, pntg.js / pntg encode on one core', `${ratio.toFixed(2)}x`, '<= 1.5x', ratio <= 1.5);
process.exit(failed ? 1 : 0);
