// The page's encoder, in a worker so that the page never waits on it. It
// runs behind the text of pntg.js (as a classic script, see make_page.mjs)
// and answers the page's messages:
//   { type: 'start', wasm }                 the module's bytes
//   { type: 'image', id, rgba, width, height } pixels to keep for encodes
//   { type: 'image', id, bytes }            a PNM or PAM file, for the tool's readers
//   { type: 'encode', id, serial, choices } -> { id, serial, file, bits, width, height, ms }
//                                              or { id, serial, error }
//   { type: 'forget', id }
'use strict';

let started = null;
const images = new Map();

self.onmessage = async ({ data }) => {
  if (data.type === 'start') {
    started = createPntg({ wasm: data.wasm });
    return;
  }
  if (data.type === 'image') {
    images.set(data.id, data.bytes ? { bytes: new Uint8Array(data.bytes) }
                                   : { rgba: new Uint8Array(data.rgba), width: data.width, height: data.height });
    return;
  }
  if (data.type === 'forget') {
    images.delete(data.id);
    return;
  }
  if (data.type !== 'encode') return;
  const { id, serial, choices } = data;
  try {
    const pntg = await started;
    const image = images.get(id);
    const begun = performance.now();
    const { file, width, height } = image.bytes ? pntg.encodeFile(image.bytes, choices)
      : { file: pntg.encode(image.rgba, image.width, image.height, choices), width: image.width, height: image.height };
    const ms = performance.now() - begun;
    const { bits } = pntg.decode(file);
    self.postMessage({ id, serial, file, bits, width, height, ms }, [file.buffer, bits.buffer]);
  } catch (error) {
    self.postMessage({ id, serial, error: error.message });
  }
};
