// node web/make_page.mjs OUT.html: the page in one file, which works opened
// from disk (file://) and offline. Browsers load neither modules nor
// workers from files beside such a page, so everything goes inside it: the
// WebAssembly module as base64, pntg.js as a classic script (its exports
// dropped, import.meta.url read as the page's own address), which the page
// runs and hands to its encode worker with the worker's text.
//   --wasm PATH   the module (pntg.wasm beside OUT.html by default)
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const out = args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--wasm');
if (!out) {
  console.error('usage: node web/make_page.mjs OUT.html [--wasm PATH]');
  process.exit(2);
}
const wasmAt = args.indexOf('--wasm');
const wasm = readFileSync(wasmAt >= 0 ? args[wasmAt + 1] : join(dirname(out), 'pntg.wasm'));

const text = (name) => readFileSync(join(here, name), 'utf8');
// pntg.js as a classic script: the same code, run by a page or a worker.
const api = text('pntg.js').replace(/^export /gm, '').replaceAll('import.meta.url', 'self.location.href');
const parts = {
  PNTG_WASM_BASE64: wasm.toString('base64'),
  PNTG_API: api,
  PNTG_WORKER: text('encode_worker.js'),
  PNTG_PAGE: text('page.js'),
};
for (const [name, part] of Object.entries(parts)) {
  if (/<\/script/i.test(part)) throw new Error(`${name} holds "</script", which would end its script early`);
}
const page = text('index.html').replace(/@(PNTG_[A-Z0-9_]+)@/g, (whole, name) => {
  if (!(name in parts)) throw new Error(`index.html names no part ${name}`);
  return parts[name];
});
writeFileSync(out, page);
