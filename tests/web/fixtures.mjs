// What the tests of the page's module work with, from the environment that
// tests/web/run.sh sets: the native tool, the WebAssembly build's web/
// folder, the source tree and the folder of outside samples.
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after } from 'node:test';

export const tool = process.env.PNTG_TOOL;
export const webDir = process.env.PNTG_WEB_DIR;
export const sourceDir = process.env.PNTG_SOURCE_DIR;
const samplesDir = process.env.PNTG_SAMPLES_DIR;

// A scratch folder for this test file, removed at its end.
export const scratch = mkdtempSync(join(tmpdir(), 'pntg-web-'));
after(() => rmSync(scratch, { recursive: true, force: true }));

function filesBelow(folder) {
  let found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found = found.concat(filesBelow(path));
    else if (!entry.name.endsWith('.md')) found.push(path);
  }
  return found;
}

// MacPaint files good and bad: the demo, the loader's and probe's fuzz
// corpora (cut short, packed across rows, odd headers), the outside samples
// where they are present (not a MacPaint file among them), an empty file and
// a short one of text.
export function macpaintInputs() {
  const empty = join(scratch, 'empty.mac');
  writeFileSync(empty, '');
  const text = join(scratch, 'short.txt');
  writeFileSync(text, 'too short to tell, and no MacPaint file\n');
  const files = [join(sourceDir, 'samples/demo.mac'), empty, text];
  for (const corpus of ['load', 'probe']) files.push(...filesBelow(join(sourceDir, 'fuzz/corpus', corpus)));
  const outside = samplesDir && join(samplesDir, 'macpaint');
  if (outside && statSync(outside, { throwIfNoEntry: false })?.isDirectory()) files.push(...filesBelow(outside));
  return files.sort();
}
