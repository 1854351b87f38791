// Headless Chromium driven over the DevTools protocol on a pipe (no port,
// no package): one browser with a fresh profile, one page, and the few
// commands the page's test uses.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The browser on PATH (Debian's chromium or its headless shell), or the one
// PNTG_CHROMIUM names.
export function findChromium() {
  if (process.env.PNTG_CHROMIUM) return process.env.PNTG_CHROMIUM;
  for (const name of ['chromium', 'chromium-headless-shell']) {
    if (spawnSync('sh', ['-c', `command -v ${name}`]).status === 0) return name;
  }
  return null;
}

// How long an answer or an event may take before the test fails instead of
// waiting for ever.
const PATIENCE_MS = 30000;

function withPatience(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`chromium: ${what} within ${PATIENCE_MS / 1000} s`)), PATIENCE_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

export class Browser {
  static async launch(executable) {
    const profile = mkdtempSync(join(tmpdir(), 'pntg-chromium-'));
    const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, '--remote-debugging-pipe'];
    // Chromium will not start as root inside its sandbox; users never run it so.
    if (process.getuid?.() === 0) flags.push('--no-sandbox');
    // In a process group of its own, so that its helper processes end with it.
    const child = spawn(executable, [...flags, 'about:blank'],
                        { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'], detached: true });
    const browser = new Browser(child, profile);
    const { targetInfos } = await browser.send('Target.getTargets');
    const page = targetInfos.find((t) => t.type === 'page');
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId: page.targetId, flatten: true });
    browser.session = sessionId;
    await browser.page('Page.enable');
    await browser.page('Runtime.enable');
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = new Set();
    this.errors = [];
    let buffered = '';
    child.stderr.on('data', () => {});
    child.once('exit', (code, signal) => {
      for (const { reject, method } of this.pending.values()) reject(new Error(`chromium ended (${code ?? signal}) before answering ${method}`));
      this.pending.clear();
    });
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString();
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        this.#receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
  }

  #receive(message) {
    if (message.id && this.pending.has(message.id)) {
      const { resolve, reject, method } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    if (message.method === 'Runtime.exceptionThrown') this.errors.push(message.params.exceptionDetails);
    for (const listener of this.listeners) listener(message);
  }

  // A command to the browser, or to the page with page().
  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params, ...(sessionId ? { sessionId } : {}) };
    const answer = new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(`${JSON.stringify(message)}\0`);
    });
    return withPatience(answer, `no answer to ${method}`);
  }

  page(method, params = {}) {
    return this.send(method, params, this.session);
  }

  // The value of an expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.page('Runtime.evaluate',
      { expression, awaitPromise: true, returnByValue: true });
    if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Waits until the expression is true in the page, for `seconds` at most.
  async waitFor(expression, seconds = 30) {
    const until = Date.now() + seconds * 1000;
    while (Date.now() < until) {
      if (await this.evaluate(expression)) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`the page never came to ${expression}`);
  }

  // The next event of `method` that `test` accepts.
  event(method, test = () => true) {
    let listener;
    const seen = new Promise((resolve) => {
      listener = (message) => {
        if (message.method === method && test(message.params)) resolve(message.params);
      };
      this.listeners.add(listener);
    });
    return withPatience(seen, `no ${method} event`).finally(() => this.listeners.delete(listener));
  }

  async close() {
    const exited = new Promise((r) => this.child.once('exit', r));
    try {
      await Promise.race([this.send('Browser.close').catch(() => {}), new Promise((r) => setTimeout(r, 2000))]);
    } finally {
      try {
        process.kill(-this.child.pid, 'SIGTERM');
      } catch {
        // the group has ended already
      }
      await exited;
      // Its helpers may write to the profile for a moment after it ends.
      for (let tries = 0; ; ++tries) {
        try {
          rmSync(this.profile, { recursive: true, force: true });
          break;
        } catch (error) {
          if (tries === 50) throw error;
          await new Promise((r) => setTimeout(r, 100));
        }
      }
    }
  }
}
