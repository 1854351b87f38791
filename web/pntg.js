// pntg in JavaScript: MacPaint files described and decoded by the same
// filter module and library as the pntg tool, built for WebAssembly.
//
//   import { createPntg } from './pntg.js';
//   const pntg = await createPntg();
//   pntg.info(bytes)               -> what `pntg info --json` tells of the file
//   pntg.decode(bytes, {salvage})  -> { width: 576, height: 720, bits }
//   pntg.encode(rgba, width, height, choices) -> the bytes of a MacPaint file,
//                                    the same as `pntg encode` makes of the pixels
//
// An ES module for browsers and node alike. It loads pntg.wasm from beside
// itself, or the module given as createPntg({ wasm }): its bytes, a
// WebAssembly.Module, or a URL. Each instance has its own memory and runs on
// the thread that made it; a page runs one in a worker for long work.

export const PAGE_WIDTH = 576;
export const PAGE_HEIGHT = 720;
export const ROW_BYTES = PAGE_WIDTH / 8;

const isNode = typeof process === 'object' && typeof process.versions?.node === 'string';

async function moduleBytes(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  const url = source instanceof URL ? source : new URL(String(source), import.meta.url);
  if (isNode && url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`pntg: cannot load ${url}: ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

async function compiledModule(source) {
  if (source instanceof WebAssembly.Module) return source;
  return WebAssembly.compile(await moduleBytes(source));
}

// The module's imports: it has no JavaScript runtime, only the few calls of
// its C library that reach outside: an exit, a message on the error stream,
// and the system calls of its stdio, which find no files out here (the
// module's own files are in its memory).
const EBADF = 8;  // in WASI's numbering and, negated, in the system calls'

function importsFor(module, memoryOf) {
  const message = [];
  const known = {
    emscripten_notify_memory_growth() {},
    proc_exit(code) {
      throw new Error(`pntg: the module stopped (exit status ${code})`);
    },
    fd_write(fd, iovs, count, written) {
      const view = new DataView(memoryOf().buffer);
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const at = view.getUint32(iovs + i * 8, true);
        const length = view.getUint32(iovs + i * 8 + 4, true);
        message.push(new TextDecoder().decode(new Uint8Array(memoryOf().buffer, at, length)));
        total += length;
      }
      view.setUint32(written, total, true);
      const text = message.join('');
      if (text.includes('\n')) {
        (fd === 2 ? console.error : console.log)(text.trimEnd());
        message.length = 0;
      }
      return 0;
    },
  };
  const imports = {};
  for (const { module: space, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[space] ??= {};
    const fallback = name.startsWith('__syscall_') ? () => -EBADF
      : space === 'wasi_snapshot_preview1' && name.startsWith('fd_') ? () => EBADF
      : () => {
        throw new Error(`pntg: the module called ${space}.${name}, which this page does not offer`);
      };
    imports[space][name] = known[name] ?? fallback;
  }
  return imports;
}

// A running instance of the module, started afresh after it stops. The
// library reports its failures as statuses, but the module is built without
// C++ exceptions (they cost a third more in the decode-only module): where
// the tool's code meets an allocation it cannot make (an image too large
// for the memory a page may have), the module stops. Its memory may then be
// in any state, so the call throws and the next one runs in a new instance.
function instantiate(module) {
  let memory = null;
  const instance = new WebAssembly.Instance(module, importsFor(module, () => memory));
  memory = instance.exports.memory;
  instance.exports._initialize();
  return instance.exports;
}

class Pntg {
  #module;
  #exports;

  constructor(module) {
    this.#module = module;
    this.#exports = instantiate(module);
  }

  // fn's result; when the module stops inside it, an Error, and a new instance.
  #guard(fn) {
    try {
      return fn();
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError) && !error.message?.startsWith('pntg: the module stopped')) throw error;
      this.#exports = instantiate(this.#module);
      throw new Error(`out of memory (the module stopped: ${error.message}; it has been started afresh)`);
    }
  }

  #bytes() {
    return new Uint8Array(this.#exports.memory.buffer);
  }

  // An entry point of the module; a module built without it (pntg-decode.wasm
  // only decodes) refuses the call.
  #entry(name) {
    const entry = this.#exports[name];
    if (!entry) throw new Error(`pntg: this module has no ${name} (it was built without it)`);
    return entry;
  }

  // Calls fn(address, size) with the bytes copied into the module's memory.
  #withInput(bytes, fn) {
    const input = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    const address = this.#exports.malloc(Math.max(input.length, 1));
    if (!address) throw new Error('out of memory');
    try {
      this.#bytes().set(input, address);
      return fn(address, input.length);
    } finally {
      this.#exports.free(address);
    }
  }

  #resultText() {
    const e = this.#exports;
    return new TextDecoder().decode(this.#bytes().slice(e.pntgResultText(), e.pntgResultText() + e.pntgResultTextLength()));
  }

  #resultBytes() {
    const e = this.#exports;
    return this.#bytes().slice(e.pntgResultBytes(), e.pntgResultBytes() + e.pntgResultByteCount());
  }

  // What the file is: the fields of `pntg info --json`, with a MacBinary
  // header's fields beside the others and the 38 fill patterns as bytes
  // (patternBytes, 8 a pattern, bit 7 leftmost, 1 = black). A file that is
  // not a MacPaint file gives { macpaint: false, willDecode: false, problem }.
  info(bytes) {
    return this.#guard(() => this.#info(bytes));
  }

  #info(bytes) {
    const ok = this.#withInput(bytes, (address, size) => this.#entry('pntgInfo')(address, size));
    if (!ok) throw new Error('out of memory');
    const d = JSON.parse(this.#resultText());
    if (!d.macpaint) return d;
    return {
      ...d,
      name: d.name ?? null,
      type: d.type ?? null,
      creator: d.creator ?? null,
      created: d.created ?? null,
      modified: d.modified ?? null,
      patternBytes: Uint8Array.from(d.patternBytes),
      problem: d.problem ?? null,
    };
  }

  // The page: 720 rows of 72 bytes, row 0 first, bit 7 leftmost, 1 = black
  // (the raster of a PBM file). A file the module refuses throws an Error
  // with the tool's message; with { salvage: true } a damaged file gives
  // what its data holds, with salvaged: true and the tool's warning.
  decode(bytes, options = {}) {
    return this.#guard(() => this.#decode(bytes, options));
  }

  #decode(bytes, { salvage = false }) {
    const outcome = this.#withInput(bytes, (address, size) => this.#entry('pntgDecode')(address, size, salvage ? 1 : 0));
    if (outcome === 0) throw new Error(this.#resultText());
    const page = { width: PAGE_WIDTH, height: PAGE_HEIGHT, bits: this.#resultBytes() };
    if (outcome === 2) Object.assign(page, { salvaged: true, warning: this.#resultText() });
    return page;
  }

  // A MacPaint file of width x height RGBA pixels (4 bytes a pixel, rows top
  // first, alpha composed on white), with the choices of `pntg encode`:
  //   fit: 'fit' (the default), 'stretch' or 'center'
  //   resize: 'auto', 'nearest', 'favor-black', 'resample', 'spline'
  //   dither: a method of --dither (floyd by default)
  //   gamma, brightness, contrast: numbers as --gamma ...; linear: true
  //   container: 'macbinary' (the default), 'bare' or 'module'
  //   name: the file's name in its header; time: its date (a Date, or
  //   seconds since 1970; now by default)
  // A choice the tool refuses throws an Error with the tool's message.
  encode(rgba, width, height, choices = {}) {
    return this.#guard(() => this.#encode(rgba, width, height, choices));
  }

  #encode(rgba, width, height, choices) {
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0) {
      throw new Error(`not a size: ${width} x ${height}`);
    }
    const pixels = rgba instanceof Uint8Array ? rgba : new Uint8Array(rgba.buffer ?? rgba, rgba.byteOffset ?? 0);
    if (pixels.length < width * height * 4) throw new Error(`${width} x ${height} pixels need ${width * height * 4} bytes of RGBA`);
    const ok = this.#withInput(this.#choiceText(choices), (choicesAt) =>
      this.#withInput(pixels.subarray(0, width * height * 4), (pixelsAt) =>
        this.#entry('pntgEncode')(pixelsAt, width, height, choicesAt)));
    if (!ok) throw new Error(this.#resultText());
    return this.#resultBytes();
  }

  // A PNM (PBM, PGM, PPM) or PAM file, formats no browser reads, read by the
  // tool's own readers and encoded with the choices of encode():
  // { file, width, height }, the file the same as `pntg encode` makes.
  encodeFile(bytes, choices = {}) {
    return this.#guard(() => {
      const lines = this.#choiceText(choices);
      const ok = this.#withInput(lines, (choicesAt) =>
        this.#withInput(bytes, (address, size) => this.#entry('pntgEncodeFile')(address, size, choicesAt)));
      if (!ok) throw new Error(this.#resultText());
      const [width, height] = this.#resultText().split(' ').map(Number);
      return { file: this.#resultBytes(), width, height };
    });
  }

  // The choices as the module takes them: "name=value" lines, NUL-ended.
  #choiceText(choices) {
    const { time = Date.now() / 1000, linear = false, ...named } = choices;
    const seconds = time instanceof Date ? time.getTime() / 1000 : time;
    const lines = Object.entries(named)
      .filter(([, value]) => value !== undefined)
      .map(([key, value]) => `${key}=${value}`);
    if (linear) lines.push('linear');
    lines.push(`time=${Math.floor(seconds) + MAC_EPOCH_OFFSET}`);
    return new TextEncoder().encode(`${lines.join('\n')}\0`);
  }
}

// Seconds from 1904, the Macintosh's epoch, to 1970.
const MAC_EPOCH_OFFSET = 2082844800;

export async function createPntg({ wasm = new URL('./pntg.wasm', import.meta.url) } = {}) {
  return new Pntg(await compiledModule(wasm));
}
