// The page: files dropped or chosen become cards. A MacPaint file is shown
// pixel for pixel at 1:1 or 2x with its details and fill patterns, and saved
// as PNG; any other picture the browser decodes is encoded as a MacPaint
// page in a worker, previewed as the choices change, and saved as a .mac
// file. It runs behind the text of pntg.js (see make_page.mjs), with the
// module and the worker's text inside the page.
'use strict';

const WIDTH = 576;
const HEIGHT = 720;

const FITS = [['fit', 'fit inside the page'], ['stretch', 'stretch to the page'], ['center', 'centre, no scaling']];
const RESIZES = ['auto', 'nearest', 'favor-black', 'resample', 'spline'];
const DITHERS = ['floyd', 'atkinson', 'stucki', 'burkes', 'sierra', 'stevenson', 'jarvis', 'ordered', 'clustered', 'none'];
const CONTAINERS = [['macbinary', 'MacBinary II'], ['bare', 'bare MacPaint'], ['module', "the module's bytes"]];

function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}

function wasmBytes() {
  const text = atob(document.getElementById('pntg-wasm').textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// A file offered for download under `name`.
function save(blob, name) {
  const link = element('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function baseName(name) {
  return name.replace(/\.[^.]*$/, '') || name;
}

// The page's rows (1 = black) on a canvas of 576 x 720.
function drawPage(canvas, bits) {
  const context = canvas.getContext('2d');
  const image = context.createImageData(WIDTH, HEIGHT);
  const rgba = new Uint32Array(image.data.buffer);
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    rgba[i] = bits[i >> 3] & (0x80 >> (i & 7)) ? 0xff000000 : 0xffffffff;
  }
  context.putImageData(image, 0, 0);
}

// A canvas of the page whose pixels are whole device pixels: `scale` of them
// to a pixel of the file, whatever the screen's pixel ratio.
function pageView(bits) {
  const canvas = element('canvas', { width: WIDTH, height: HEIGHT, className: 'page' });
  drawPage(canvas, bits);
  const view = element('div', { className: 'view' }, canvas);
  let shown = 1;
  const zoom = (scale) => {
    shown = scale;
    canvas.style.width = `${(WIDTH * scale) / devicePixelRatio}px`;
    canvas.style.height = `${(HEIGHT * scale) / devicePixelRatio}px`;
    for (const b of buttons) b.classList.toggle('on', Number(b.dataset.scale) === scale);
  };
  // The pixel ratio changes with the browser's zoom and between screens.
  addEventListener('resize', () => zoom(shown));
  const buttons = [1, 2].map((scale) => {
    const button = element('button', { type: 'button', textContent: scale === 1 ? '1:1' : '2x', onclick: () => zoom(scale) });
    button.dataset.scale = String(scale);
    return button;
  });
  zoom(1);
  return { canvas, view, zoomButtons: buttons };
}

function details(info) {
  const rows = [
    ['form', info.form === 'macbinary' ? `MacBinary ${['', 'I', 'II', 'III'][info.macbinaryVersion]}` +
      (info.crc !== 'none' ? ` (CRC ${info.crc})` : '') : 'bare'],
    ['MacPaint version', info.version],
    ['name', info.name],
    ['type, creator', info.type && `${info.type}, ${info.creator}`],
    ['created', info.created],
    ['modified', info.modified],
    ['packing', info.packing === 'stream' ? `as one stream (${info.crossings} packets cross a row end)` : info.packing],
    ['trailing bytes', info.trailingBytes],
    ['rows decoded', `${info.rowsDecoded} of 720`],
    ['black pixels', `${((100 * info.blackPixels) / (WIDTH * HEIGHT)).toFixed(1)}%`],
    ['patterns', info.patterns ? '38 fill patterns' : 'none (all zero)'],
  ];
  return element('dl', {}, ...rows.filter(([, v]) => v !== null && v !== undefined)
    .flatMap(([k, v]) => [element('dt', { textContent: k }), element('dd', { textContent: String(v) })]));
}

// The 38 fill patterns, each tiled 4 x 4 with 2 device pixels a pixel.
function patterns(bytes) {
  const figures = [];
  for (let p = 0; p < 38; ++p) {
    const canvas = element('canvas', { width: 64, height: 64, title: `pattern ${p + 1}` });
    canvas.style.width = canvas.style.height = `${64 / devicePixelRatio}px`;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, 64, 64);
    context.fillStyle = '#000';
    for (let y = 0; y < 32; ++y) {
      for (let x = 0; x < 32; ++x) {
        if (bytes[p * 8 + (y & 7)] & (0x80 >> (x & 7))) context.fillRect(x * 2, y * 2, 2, 2);
      }
    }
    figures.push(element('figure', {}, canvas, element('figcaption', { textContent: String(p + 1) })));
  }
  return element('div', { className: 'patterns' }, ...figures);
}

function macPaintCard(pntg, file, bytes, info) {
  const card = element('section', { className: 'card macpaint' },
    element('h2', {}, file.name, element('span', { className: 'kind', textContent: ' MacPaint image, 576 x 720' })));
  const side = element('div', { className: 'side' }, details(info));
  const layout = element('div', { className: 'layout' });
  card.append(layout);
  const show = (page, note) => {
    const { canvas, view, zoomButtons } = pageView(page.bits);
    const savePng = element('button', { type: 'button', textContent: 'Save as PNG', className: 'save-png',
      onclick: () => canvas.toBlob((blob) => save(blob, `${baseName(file.name)}.png`), 'image/png') });
    layout.replaceChildren(element('div', {}, element('div', { className: 'tools' }, ...zoomButtons, savePng), view), side);
    if (note) side.prepend(element('p', { className: 'warning', textContent: note }));
    card.classList.add('ready');
  };
  if (info.willDecode) {
    show(pntg.decode(bytes));
  } else {
    side.prepend(element('p', { className: 'problem', textContent: `Will not decode: ${info.problem}` }));
    layout.append(side);
    if (info.rowsRecovered > 0) {
      side.append(element('button', { type: 'button', textContent: 'Salvage what it holds', className: 'salvage',
        onclick: () => { const page = pntg.decode(bytes, { salvage: true }); show(page, `Salvaged: ${page.warning}`); } }));
    }
    card.classList.add('ready');
  }
  if (info.patterns) side.append(patterns(info.patternBytes));
  return card;
}

function refusedCard(file, problem) {
  const card = element('section', { className: 'card refused ready' }, element('h2', { textContent: file.name }),
    element('p', { className: 'problem', textContent: problem }));
  return card;
}

// Pixels of a picture the browser decodes, as they are in the file.
async function decodePicture(file) {
  const bitmap = await createImageBitmap(file, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height, { colorSpace: 'srgb' });
  return { rgba: data, width: bitmap.width, height: bitmap.height };
}

let nextId = 0;

// A card that encodes `picture`: pixels the browser decoded ({ rgba, width,
// height }), or the bytes of a file for the tool's readers ({ bytes }), whose
// refusal `refused(message)` is told of.
function encodeCard(encoder, file, picture, refused) {
  const id = nextId++;
  if (picture.bytes) {
    encoder.post({ type: 'image', id, bytes: picture.bytes.buffer }, [picture.bytes.buffer]);
  } else {
    encoder.post({ type: 'image', id, rgba: picture.rgba.buffer, width: picture.width, height: picture.height },
                 [picture.rgba.buffer]);
  }
  const kind = element('span', { className: 'kind', textContent: ' picture' });
  const card = element('section', { className: 'card encode' }, element('h2', {}, file.name, kind));
  const select = (name, options) => element('select', { name },
    ...options.map((o) => (Array.isArray(o) ? element('option', { value: o[0], textContent: o[1] }) : element('option', { value: o, textContent: o }))));
  const range = (name, min, max, step, value) => element('input', { type: 'range', name, min, max, step, value });
  const controls = {
    fit: select('fit', FITS), resize: select('resize', RESIZES), dither: select('dither', DITHERS),
    gamma: range('gamma', 0.2, 5, 0.05, 1), brightness: range('brightness', -100, 100, 1, 0),
    contrast: range('contrast', -100, 100, 1, 0), linear: element('input', { type: 'checkbox', name: 'linear' }),
    container: select('container', CONTAINERS),
  };
  const readouts = {};
  const form = element('form', { className: 'choices' });
  for (const [name, control] of Object.entries(controls)) {
    const label = element('label', { textContent: name, htmlFor: `${name}-${id}` });
    control.id = `${name}-${id}`;
    if (control.type === 'range') {
      readouts[name] = element('output', { textContent: control.value });
      form.append(label, element('div', {}, control, readouts[name]));
    } else {
      form.append(label, control);
    }
  }
  const status = element('p', { className: 'status', textContent: 'encoding…' });
  const { canvas, view, zoomButtons } = pageView(new Uint8Array(WIDTH * HEIGHT / 8));
  let made = null;
  const saveMac = element('button', { type: 'button', textContent: 'Save MacPaint file', className: 'save-mac', disabled: true,
    onclick: () => made && save(new Blob([made], { type: 'application/octet-stream' }), `${baseName(file.name)}.mac`) });
  const choices = () => ({
    fit: controls.fit.value, resize: controls.resize.value, dither: controls.dither.value,
    gamma: Number(controls.gamma.value), brightness: Number(controls.brightness.value),
    contrast: Number(controls.contrast.value), linear: controls.linear.checked, container: controls.container.value,
    name: `${baseName(file.name)}.mac`,
  });
  const encode = () => {
    for (const [name, output] of Object.entries(readouts)) output.textContent = controls[name].value;
    status.textContent = 'encoding…';
    card.classList.remove('ready');
    encoder.encode(id, choices(), (answer) => {
      if (answer.error && !made && picture.bytes) {
        encoder.post({ type: 'forget', id });
        refused(answer.error);
        return;
      }
      if (answer.error) {
        status.textContent = answer.error;
        status.classList.add('problem');
        return;
      }
      status.classList.remove('problem');
      made = answer.file;
      kind.textContent = ` picture, ${answer.width} x ${answer.height}`;
      saveMac.disabled = false;
      drawPage(canvas, answer.bits);
      status.textContent = `encoded in ${answer.ms.toFixed(0)} ms, ${answer.file.length} bytes`;
      card.classList.add('ready');
    });
  };
  form.addEventListener('input', encode);
  card.append(element('div', { className: 'layout' },
    element('div', {}, element('div', { className: 'tools' }, ...zoomButtons, saveMac), view),
    element('div', { className: 'side' }, form, status)));
  encode();
  return card;
}

// The worker and its answers: of the encodes asked for one card, only the
// newest waiting one is sent once the worker is free, so that moving a
// slider never queues up work.
function startEncoder(wasm) {
  const source = `${document.getElementById('pntg-api').textContent}\n${document.getElementById('pntg-worker').textContent}`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.postMessage({ type: 'start', wasm });
  const waiting = new Map();
  const answers = new Map();
  let busy = false;
  let serial = 0;
  const next = () => {
    if (busy || waiting.size === 0) return;
    const [id, job] = waiting.entries().next().value;
    waiting.delete(id);
    busy = true;
    answers.set(job.serial, job.done);
    worker.postMessage({ type: 'encode', id, serial: job.serial, choices: job.choices });
  };
  worker.onmessage = ({ data }) => {
    busy = false;
    answers.get(data.serial)?.(data);
    answers.delete(data.serial);
    next();
  };
  return {
    post: (message, transfer) => worker.postMessage(message, transfer),
    encode: (id, choices, done) => {
      waiting.set(id, { serial: serial++, choices, done });
      next();
    },
  };
}

async function start() {
  // pntg.js, whose text the page holds for the worker too.
  document.head.append(element('script', { textContent: document.getElementById('pntg-api').textContent }));
  const wasm = wasmBytes();
  const pntg = await createPntg({ wasm });
  const encoder = startEncoder(wasm);
  const cards = document.getElementById('cards');

  const open = async (files) => {
    for (const file of files) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const info = pntg.info(bytes);
      if (info.macpaint) {
        cards.prepend(macPaintCard(pntg, file, bytes, info));
        continue;
      }
      let picture;
      try {
        picture = await decodePicture(file);
      } catch {
        picture = { bytes };  // for the tool's readers: PNM and PAM, which browsers do not read
      }
      const card = encodeCard(encoder, file, picture, (why) => card.replaceWith(
        refusedCard(file, `Neither a MacPaint file (${info.problem}) nor a picture this browser or pntg reads (${why}).`)));
      cards.prepend(card);
    }
  };
  const input = document.getElementById('files');
  input.addEventListener('change', () => open([...input.files]));
  const drop = document.getElementById('drop');
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (event) => { event.preventDefault(); drop.classList.add('over'); });
  }
  document.addEventListener('dragleave', () => drop.classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    open([...event.dataTransfer.files]);
  });
  document.body.dataset.ready = 'true';
}

start().catch((error) => {
  document.getElementById('cards').prepend(element('p', { className: 'problem', textContent: `pntg could not start: ${error.message}` }));
});
