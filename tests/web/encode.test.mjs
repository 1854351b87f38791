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
