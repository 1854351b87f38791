// pntg.js against the native tool: every MacPaint file of the samples and
// of the loader's and probe's fuzz corpora, damaged ones among them, is
// described and decoded by the WebAssembly module in node and by `pntg`,
// and the two must agree: the same bits as the tool's PBM, the same
// messages for files the module refuses, the same fields as `info --json`.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { macpaintInputs, tool, webDir } from './fixtures.mjs';

const { createPntg } = await import(pathToFileURL(`${webDir}/pntg.js`));
const pntg = await createPntg();

// The tool's run on one file: its exit status, output bytes and the message
// it gave on standard error for the file (without the "pntg: FILE: " lead).
function runTool(args, file, output = []) {
  const run = spawnSync(tool, [...args, file, ...output], { maxBuffer: 1 << 24 });
  const lead = `pntg: ${file}: `;
  const stderr = run.stderr.toString().trimEnd();
  return { status: run.status, stdout: run.stdout, message: stderr.startsWith(lead) ? stderr.slice(lead.length) : stderr };
}

// The raster of a raw PBM of the page: behind "P4\n576 720\n".
function pbmRaster(pbm) {
  const header = 'P4\n576 720\n';
  assert.equal(pbm.subarray(0, header.length).toString('latin1'), header, 'the tool wrote no PBM of the page');
  return new Uint8Array(pbm.subarray(header.length));
}

// The first differing byte of two rasters, for a readable failure.
function firstDifference(have, want) {
  for (let i = 0; i < Math.max(have.length, want.length); ++i) {
    if (have[i] !== want[i]) return `row ${Math.floor(i / 72)} byte ${i % 72}: have ${have[i]} want ${want[i]}`;
  }
  return '';
}

for (const file of macpaintInputs()) {
  const bytes = readFileSync(file);

  test(`decode ${file}`, () => {
    for (const salvage of [false, true]) {
      const native = runTool(['decode', ...(salvage ? ['--salvage'] : []), '--format', 'pbm'], file, ['-']);
      if (native.status === 1) {
        assert.throws(() => pntg.decode(bytes, { salvage }), { message: native.message }, `salvage ${salvage}`);
        continue;
      }
      const page = pntg.decode(bytes, { salvage });
      assert.equal(page.width, 576);
      assert.equal(page.height, 720);
      const want = pbmRaster(native.stdout);
      assert.equal(firstDifference(page.bits, want), '', `salvage ${salvage}`);
      assert.equal(page.salvaged ?? false, native.status === 3, `salvage ${salvage}: salvaged`);
      if (page.salvaged) assert.equal(page.warning, native.message);
    }
  });

  test(`info ${file}`, () => {
    const native = runTool(['info', '--json'], file);
    const [want] = JSON.parse(native.stdout.toString());
    const have = pntg.info(bytes);
    if (!want.macpaint) {
      assert.deepEqual({ macpaint: have.macpaint, willDecode: have.willDecode, problem: have.problem },
                       { macpaint: false, willDecode: false, problem: want.error });
      return;
    }
    const m = want.macbinary ?? {};
    const shown = {
      width: want.width, height: want.height, bitsPerPixel: want.bitsPerPixel, compression: want.compression,
      form: want.form, macbinaryVersion: m.version, crc: m.crc, name: m.name ?? null, type: m.type ?? null,
      creator: m.creator ?? null, created: m.created ?? null, modified: m.modified ?? null,
      dataForkBytes: m.dataForkBytes, resourceForkBytes: m.resourceForkBytes, version: want.version,
      patterns: want.patterns, packing: want.packing, crossings: want.crossings, trailingBytes: want.trailingBytes,
      rowsDecoded: want.rowsDecoded, rowsRecovered: want.rowsRecovered, willDecode: want.decodes,
      problem: want.refusal, blackShare: want.blackShare.toFixed(4),
    };
    const mine = Object.fromEntries(Object.keys(shown).map((key) => [key, have[key]]));
    mine.blackShare = (have.blackPixels / (576 * 720)).toFixed(4);
    assert.deepEqual(mine, shown);
    assert.equal(have.patternBytes.length, 38 * 8);
    assert.equal(have.patterns, have.patternBytes.some((b) => b !== 0));
  });
}

test('pntg-decode.wasm decodes as the whole module does, and refuses the rest', async () => {
  const decodeOnly = await createPntg({ wasm: pathToFileURL(`${webDir}/pntg-decode.wasm`) });
  for (const file of macpaintInputs()) {
    const bytes = readFileSync(file);
    let want;
    try {
      want = pntg.decode(bytes, { salvage: true });
    } catch (error) {
      assert.throws(() => decodeOnly.decode(bytes, { salvage: true }), { message: error.message }, file);
      continue;
    }
    assert.deepEqual(decodeOnly.decode(bytes, { salvage: true }), want, file);
  }
  assert.throws(() => decodeOnly.info(new Uint8Array(1)), { message: /this module has no pntgInfo/ });
  assert.throws(() => decodeOnly.encode(new Uint8Array(4), 1, 1), { message: /this module has no pntgEncode/ });
});
