// pntg.js's encode against `pntg encode`: a table of images (colour, grey,
// transparent, black and white, larger and smaller than the page) and of
// choices (layouts, resize and dither methods, tone, containers), each
// encoded from the same RGBA pixels by the WebAssembly module in node and by
// the tool from a PAM file of them. The files must be byte for byte the
// same; a choice the tool refuses must be refused in the tool's words.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { scratch, tool, webDir } from './fixtures.mjs';

const { createPntg } = await import(pathToFileURL(`${webDir}/pntg.js`));
const pntg = await createPntg();

// Seconds since 1970 that both stamp into the MacBinary header.
const TIME = 1700000000;

// Images made by rule: fn(x, y) gives [red, green, blue, alpha].
function image(width, height, fn) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rgba.set(fn(x, y), (y * width + x) * 4);
  }
  return { width, height, rgba };
}

const images = {
  colour: image(300, 200, (x, y) => [x & 255, (y * 3) & 255, (x + 2 * y) & 255, 255]),
  grey: image(640, 480, (x, y) => {
    const v = Math.round(127.5 + 127.5 * Math.sin(x / 23) * Math.cos(y / 17));
    return [v, v, v, 255];
  }),
  transparent: image(120, 90, (x, y) => [200, 40, 90, (x * 2 + y) & 255]),
  lineArt: image(800, 1000, (x, y) => ((x % 40 < 3 || y % 50 < 2 || Math.abs(x - y) < 2) ? [0, 0, 0, 255] : [255, 255, 255, 255])),
  page: image(576, 720, (x, y) => (((x >> 3) + (y >> 3)) % 2 ? [0, 0, 0, 255] : [255, 255, 255, 255])),
  tiny: image(1, 1, () => [90, 90, 90, 255]),
};

// [image, choices]: the choices as pntg.js takes them; the tool gets the
// same as options.
const cases = [
  ['colour', {}],
  ['colour', { fit: 'stretch', resize: 'spline', dither: 'atkinson' }],
  ['colour', { fit: 'center', dither: 'ordered', container: 'bare' }],
  ['grey', { resize: 'resample', dither: 'stucki', gamma: 1.4, contrast: 20, brightness: -10 }],
  ['grey', { resize: 'nearest', dither: 'clustered', linear: true, container: 'module' }],
  ['transparent', { dither: 'jarvis' }],
  ['transparent', { fit: 'stretch', resize: 'favor-black', dither: 'none' }],
  ['lineArt', { dither: 'none' }],
  ['lineArt', { resize: 'favor-black', dither: 'burkes' }],
  ['page', { dither: 'none' }],
  ['page', { fit: 'stretch', dither: 'sierra', container: 'bare' }],
  ['tiny', { dither: 'stevenson' }],
];

function toolOptions(choices) {
  const options = [];
  for (const [key, value] of Object.entries(choices)) {
    if (key === 'fit') options.push(`--${value}`);
    else if (key === 'linear') options.push('--linear');
    else options.push(`--${key}`, String(value));
  }
  return options;
}

// The tool's file of the same pixels, encoded in the scratch folder as
// NAME.mac (the module's header names the target as given).
function toolEncode(name, { width, height, rgba }, choices) {
  const pam = join(scratch, `${name}.pam`);
  const header = `P7\nWIDTH ${width}\nHEIGHT ${height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`;
  writeFileSync(pam, Buffer.concat([Buffer.from(header), rgba]));
  const run = spawnSync(tool, ['encode', ...toolOptions(choices), `${name}.pam`, `${name}.mac`], {
    cwd: scratch,
    env: { ...process.env, SOURCE_DATE_EPOCH: String(TIME) },
  });
  return { status: run.status, stderr: run.stderr.toString(), file: run.status === 0 ? readFileSync(join(scratch, `${name}.mac`)) : null };
}

cases.forEach(([which, choices], index) => {
  test(`encode ${which} ${JSON.stringify(choices)}`, () => {
    const name = `case${index}`;
    const native = toolEncode(name, images[which], choices);
    assert.equal(native.status, 0, native.stderr);
    const { width, height, rgba } = images[which];
    const file = pntg.encode(rgba, width, height, { ...choices, name: `${name}.mac`, time: TIME });
    assert.equal(file.length, native.file.length, 'file size');
    const at = file.findIndex((b, i) => b !== native.file[i]);
    assert.equal(at, -1, `the files differ first at byte ${at}`);
    // The same instance reads back what it wrote (a decode after an encode
    // must not use the encode's output functions).
    if (choices.container !== 'module') assert.equal(pntg.info(file).willDecode, true);
  });
});

// The netpbm files of an image: PBM, PGM, PPM and PAM, which the page reads
// through the tool's own readers.
function netpbmFiles({ width, height, rgba }) {
  const grey = (i) => Math.round((rgba[i] * 299 + rgba[i + 1] * 587 + rgba[i + 2] * 114) / 1000);
  const pbmRow = Math.ceil(width / 8);
  const pbm = Buffer.alloc(pbmRow * height), pgm = Buffer.alloc(width * height), ppm = Buffer.alloc(width * height * 3);
  for (let p = 0; p < width * height; ++p) {
    const x = p % width, y = Math.floor(p / width);
    if (grey(p * 4) < 128) pbm[y * pbmRow + (x >> 3)] |= 0x80 >> (x & 7);
    pgm[p] = grey(p * 4);
    ppm.set(rgba.subarray(p * 4, p * 4 + 3), p * 3);
  }
  return {
    pbm: Buffer.concat([Buffer.from(`P4\n${width} ${height}\n`), pbm]),
    pgm: Buffer.concat([Buffer.from(`P5 # a comment\n${width} ${height}\n255\n`), pgm]),
    ppm: Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), ppm]),
    pam: Buffer.concat([Buffer.from(`P7\nWIDTH ${width}\nHEIGHT ${height}\nDEPTH 4\nMAXVAL 255\n# alpha\nTUPLTYPE RGB_ALPHA\nENDHDR\n`), rgba]),
  };
}

test('PNM and PAM files are read by the tool\'s readers and encoded as the tool encodes them', () => {
  for (const which of ['transparent', 'page']) {
    for (const [kind, bytes] of Object.entries(netpbmFiles(images[which]))) {
      const name = `${which}-${kind}`;
      writeFileSync(join(scratch, `${name}.${kind}`), bytes);
      const run = spawnSync(tool, ['encode', '--dither', 'atkinson', `${name}.${kind}`, `${name}.mac`],
                            { cwd: scratch, env: { ...process.env, SOURCE_DATE_EPOCH: String(TIME) } });
      assert.equal(run.status, 0, run.stderr.toString());
      const made = pntg.encodeFile(bytes, { dither: 'atkinson', name: `${name}.mac`, time: TIME });
      assert.deepEqual([made.width, made.height], [images[which].width, images[which].height]);
      assert.ok(Buffer.from(made.file).equals(readFileSync(join(scratch, `${name}.mac`))), name);
    }
  }
  assert.throws(() => pntg.encodeFile(Buffer.from('GIF89a')), { message: 'not a PNM or PAM image' });
  const cut = netpbmFiles(images.tiny).pam.subarray(0, 30);
  const run = spawnSync(tool, ['encode', '-', '-'], { input: cut });
  assert.throws(() => pntg.encodeFile(cut), { message: run.stderr.toString().trim().replace(/^pntg: -: /, '') });
});

test('choices the tool refuses are refused in its words', () => {
  const { width, height, rgba } = images.tiny;
  for (const choices of [{ dither: 'smudge' }, { resize: 'cubic' }, { gamma: 20 }, { contrast: 'more' }, { container: 'zip' }]) {
    const native = toolEncode('refused', images.tiny, choices);
    assert.equal(native.status, 2);
    const message = native.stderr.split('\n')[0].replace(/^pntg encode: /, '');
    assert.throws(() => pntg.encode(rgba, width, height, choices), { message }, JSON.stringify(choices));
  }
  assert.throws(() => pntg.encode(rgba, width, height, { fit: 'tile' }), { message: "unknown layout 'tile' (fit|stretch|center)" });
  assert.throws(() => pntg.encode(rgba, 2, 2), { message: '2 x 2 pixels need 16 bytes of RGBA' });
});
