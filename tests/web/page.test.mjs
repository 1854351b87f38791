// The page in headless Chromium, opened from file:// as a person opens the
// one-file build: files go in through its own file input, and what it shows
// and saves is checked against the native tool. MacPaint files are shown
// pixel for pixel (read back from a screenshot at 1:1 and 2x) and saved as
// PNG with the tool's pixels; a damaged file is refused with the tool's
// words and salvaged on request; a PNG picture is encoded in the worker into
// the file `pntg encode` makes of it, again after a choice is changed.
// Screenshots of the page at a desktop and a phone size are left in
// PNTG_SCREENSHOT_DIR (the scratch folder by default), and the README's
// picture in PNTG_README_SCREENSHOT where that is set.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { Browser, findChromium } from './chromium.mjs';
import { scratch, sourceDir, tool, webDir } from './fixtures.mjs';

const screenshots = process.env.PNTG_SCREENSHOT_DIR || scratch;
const samples = process.env.PNTG_SAMPLES_DIR;
let browser;

// A raw PPM (P6) or PBM (P4) as { width, height, pixel(x, y) -> 1 for black }.
function readNetpbm(bytes) {
  const header = bytes.subarray(0, 64).toString('latin1').match(/^(P[46])\s+(\d+)\s+(\d+)\s+(?:(\d+)\s)?/);
  const [whole, kind, w, h] = header;
  const width = Number(w), height = Number(h), data = bytes.subarray(whole.length);
  if (kind === 'P4') {
    const row = Math.ceil(width / 8);
    return { width, height, pixel: (x, y) => (data[y * row + (x >> 3)] >> (7 - (x & 7))) & 1 };
  }
  return {
    width, height,
    pixel: (x, y) => {
      const at = (y * width + x) * 3;
      const sum = data[at] + data[at + 1] + data[at + 2];
      if (sum !== 0 && sum !== 765) return -1;  // neither black nor white: not pixel-exact
      return sum === 0 ? 1 : 0;
    },
  };
}

function pngPixels(png) {
  const run = spawnSync('pngtopnm', [], { input: png, maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr.toString());
  return readNetpbm(run.stdout);
}

function nativePage(file) {
  const run = spawnSync(tool, ['decode', '--format', 'pbm', file, '-'], { maxBuffer: 1 << 24 });
  assert.equal(run.status, 0, run.stderr.toString());
  return readNetpbm(run.stdout);
}

// The first pixel where `shown`, at `scale` screen pixels a page pixel,
// differs from the page; "" when none does.
function differs(shown, page, scale) {
  if (shown.width !== 576 * scale || shown.height !== 720 * scale) return `size ${shown.width} x ${shown.height}`;
  for (let y = 0; y < shown.height; ++y) {
    for (let x = 0; x < shown.width; ++x) {
      if (shown.pixel(x, y) !== page.pixel(Math.floor(x / scale), Math.floor(y / scale))) return `pixel ${x}, ${y}`;
    }
  }
  return '';
}

async function screenshot(clip) {
  const { data } = await browser.page('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true, clip: { ...clip, scale: 1 } });
  return Buffer.from(data, 'base64');
}

// Clicks the element of the expression and returns the download it starts.
const downloads = join(scratch, 'downloads');
async function download(element) {
  // Both events are awaited from before the click: a small file's download
  // may complete in the same breath as it begins.
  const begun = browser.event('Browser.downloadWillBegin');
  const completed = browser.event('Browser.downloadProgress', (p) => p.state === 'completed');
  await browser.evaluate(`(${element}).click(), true`);
  const [{ guid, suggestedFilename }, done] = await Promise.all([begun, completed]);
  assert.equal(done.guid, guid);
  return { name: suggestedFilename, bytes: readFileSync(join(downloads, guid)) };
}

async function openFiles(paths) {
  const { root } = await browser.page('DOM.getDocument');
  const { nodeId } = await browser.page('DOM.querySelector', { nodeId: root.nodeId, selector: '#files' });
  await browser.page('DOM.setFileInputFiles', { nodeId, files: paths });
}

const card = (name) => `[...document.querySelectorAll('.card')].find((c) => c.querySelector('h2').firstChild.textContent === ${JSON.stringify(name)})`;

before(async () => {
  const chromium = findChromium();
  assert.ok(chromium, 'no chromium or chromium-headless-shell on PATH (scripts/install-prereqs.sh installs it)');
  browser = await Browser.launch(chromium);
  mkdirSync(downloads, { recursive: true });
  mkdirSync(screenshots, { recursive: true });
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
  await browser.page('Emulation.setDeviceMetricsOverride', { width: 1400, height: 1000, deviceScaleFactor: 1, mobile: false });
  // A screenshot beyond the viewport lays the page out without its scroll
  // bar: without one all along, nothing moves in between.
  await browser.page('Emulation.setScrollbarsHidden', { hidden: true });
  await browser.page('Page.navigate', { url: pathToFileURL(join(webDir, 'index.html')).href });
  await browser.waitFor("document.body?.dataset.ready === 'true'");
});

after(async () => {
  if (browser) await browser.close();
});

test('a MacPaint file is shown pixel for pixel at 1:1 and 2x and saved as PNG', async () => {
  const demo = join(sourceDir, 'samples/demo.mac');
  await openFiles([demo]);
  await browser.waitFor(`${card('demo.mac')}?.classList.contains('ready')`);
  const want = nativePage(demo);
  for (const [scale, button] of [[1, '1:1'], [2, '2x']]) {
    const rect = await browser.evaluate(`(() => {
      const c = ${card('demo.mac')};
      [...c.querySelectorAll('button')].find((b) => b.textContent === ${JSON.stringify(button)}).click();
      const r = c.querySelector('canvas.page').getBoundingClientRect();
      return { x: Math.round(r.x + scrollX), y: Math.round(r.y + scrollY), width: r.width, height: r.height };
    })()`);
    const shot = await screenshot(rect);
    writeFileSync(join(screenshots, `page-${scale}x.png`), shot);
    assert.equal(differs(pngPixels(shot), want, scale), "", `shown at ${button}`);
  }
  const saved = await download(`${card('demo.mac')}.querySelector('.save-png')`);
  assert.equal(saved.name, 'demo.png');
  assert.equal(differs(pngPixels(saved.bytes), want, 1), '', 'the saved PNG');
});

test('details, patterns, a refusal and a salvage are shown as the tool tells them', async () => {
  const damaged = join(sourceDir, 'fuzz/corpus/load/cut-in-literal');
  const files = [damaged];
  const milo = samples && join(samples, 'macpaint/macpaint-js/MILO.PIC');
  if (milo && existsSync(milo)) files.push(milo);
  await openFiles(files);
  await browser.waitFor(`${card('cut-in-literal')}?.classList.contains('ready')`);
  const info = JSON.parse(spawnSync(tool, ['info', '--json', damaged]).stdout.toString())[0];
  const problem = await browser.evaluate(`${card('cut-in-literal')}.querySelector('.problem').textContent`);
  assert.equal(problem, `Will not decode: ${info.refusal}`);
  await browser.evaluate(`${card('cut-in-literal')}.querySelector('.salvage').click(), true`);
  await browser.waitFor(`!!${card('cut-in-literal')}.querySelector('canvas.page')`);
  const warning = spawnSync(tool, ['decode', '--salvage', '--format', 'pbm', damaged, '-']).stderr.toString().trim();
  const shown = await browser.evaluate(`${card('cut-in-literal')}.querySelector('.warning').textContent`);
  assert.equal(`pntg: ${damaged}: ${shown.replace(/^Salvaged: /, '')}`, warning);
  if (files.length > 1) {
    await browser.waitFor(`${card('MILO.PIC')}?.classList.contains('ready')`);
    const text = await browser.evaluate(`${card('MILO.PIC')}.querySelector('dl').textContent`);
    assert.match(text, /nameMilo/);
    assert.match(text, /created1984-04-23 19:35:28/);
    assert.equal(await browser.evaluate(`${card('MILO.PIC')}.querySelectorAll('.patterns canvas').length`), 38);
  }
});

test('a picture is encoded in the worker into the file pntg encode makes, live as a choice changes', async () => {
  // A PNG of a colour gradient with a black frame.
  const width = 400, height = 300;
  const ppm = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const edge = x < 4 || y < 4 || x >= width - 4 || y >= height - 4;
      ppm.set(edge ? [0, 0, 0] : [(x * 255) / width, (y * 255) / height, 128], (y * width + x) * 3);
    }
  }
  const png = spawnSync('pnmtopng', [], { input: Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), ppm]) }).stdout;
  const photo = join(scratch, 'photo.png');
  writeFileSync(photo, png);
  await openFiles([photo]);
  for (const dither of [null, 'atkinson']) {
    if (dither) {
      await browser.evaluate(`(() => {
        const select = ${card('photo.png')}.querySelector('select[name=dither]');
        select.value = '${dither}';
        select.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      })()`);
    }
    await browser.waitFor(`${card('photo.png')}?.classList.contains('ready')`);
    const saved = await download(`${card('photo.png')}.querySelector('.save-mac')`);
    assert.equal(saved.name, 'photo.mac');
    const run = spawnSync(tool, ['encode', ...(dither ? ['--dither', dither] : []), 'photo.png', 'native.mac'], { cwd: scratch });
    assert.equal(run.status, 0, run.stderr.toString());
    const native = readFileSync(join(scratch, 'native.mac'));
    // The MacBinary header names the file and dates it now: the name and the
    // MacPaint file behind the header must be the same.
    assert.equal(saved.bytes.length, native.length);
    assert.equal(saved.bytes.subarray(2, 2 + saved.bytes[1]).toString(), 'photo.mac');
    assert.ok(saved.bytes.subarray(128).equals(native.subarray(128)), `dither ${dither ?? 'by default'}`);
  }
});

test('a PGM file goes through the tool\'s reader, and a file of neither kind is refused', async () => {
  const width = 90, height = 70;
  const grey = Buffer.alloc(width * height);
  for (let i = 0; i < grey.length; ++i) grey[i] = (i * 7) & 255;
  writeFileSync(join(scratch, 'ramp.pgm'), Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), grey]));
  writeFileSync(join(scratch, 'notes.txt'), 'neither a picture nor a MacPaint file\n');
  await openFiles([join(scratch, 'ramp.pgm'), join(scratch, 'notes.txt')]);
  await browser.waitFor(`${card('ramp.pgm')}?.classList.contains('ready')`);
  assert.match(await browser.evaluate(`${card('ramp.pgm')}.querySelector('h2').textContent`), /picture, 90 x 70/);
  const saved = await download(`${card('ramp.pgm')}.querySelector('.save-mac')`);
  const run = spawnSync(tool, ['encode', 'ramp.pgm', 'native.mac'], { cwd: scratch });
  assert.equal(run.status, 0, run.stderr.toString());
  assert.ok(saved.bytes.subarray(128).equals(readFileSync(join(scratch, 'native.mac')).subarray(128)));
  await browser.waitFor(`${card('notes.txt')}?.classList.contains('refused')`);
  const { error } = JSON.parse(spawnSync(tool, ['info', '--json', join(scratch, 'notes.txt')]).stdout.toString())[0];
  assert.equal(await browser.evaluate(`${card('notes.txt')}.querySelector('.problem').textContent`),
    `Neither a MacPaint file (${error}) nor a picture this browser or pntg reads (not a PNM or PAM image).`);
});

test('the page fits a phone, and screenshots are taken', async () => {
  const height = await browser.evaluate('document.documentElement.scrollHeight');
  const desktop = await screenshot({ x: 0, y: 0, width: 1400, height });
  writeFileSync(join(screenshots, 'page-desktop.png'), desktop);
  await browser.page('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await browser.evaluate('window.scrollTo(0, 0), true');
  const { data } = await browser.page('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(screenshots, 'page-phone.png'), Buffer.from(data, 'base64'));
  // Nothing but the pages inside their scrolling views is wider than the phone.
  const wider = await browser.evaluate(`[...document.querySelectorAll('body *')]
    .filter((e) => !e.closest('.view') && e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
    .map((e) => e.tagName + '.' + e.className).slice(0, 5).join(' ')`);
  assert.equal(wider, '', 'elements wider than the phone');
  assert.ok(await browser.evaluate('document.documentElement.scrollWidth <= 390'), 'the page scrolls sideways');
  assert.deepEqual(browser.errors, [], 'errors in the page');
  // The README's picture: the top of the page at the desktop size.
  if (process.env.PNTG_README_SCREENSHOT) {
    await browser.page('Emulation.setDeviceMetricsOverride', { width: 1400, height: 1000, deviceScaleFactor: 1, mobile: false });
    writeFileSync(process.env.PNTG_README_SCREENSHOT, await screenshot({ x: 0, y: 0, width: 1400, height: 1180 }));
  }
});
