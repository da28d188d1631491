// What the Node client tests share: the npm packages (or a skip when they are missing), an
// erpsim started on a free port with the demo data, and a table of cases run one by one.
'use strict';

const { spawn } = require('child_process');
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');

// ctest's SKIP_RETURN_CODE for these tests.
const kSkipped = 77;

function requireOrSkip(name) {
  try {
    return require(name);
  } catch (e) {
    console.log(`SKIPPED: the npm package ${name} is not installed (scripts/setup.sh installs ` +
                `tests/clients/package-lock.json with npm ci; was the npm registry reachable?)`);
    process.exit(kSkipped);
  }
}

// `erpsim --port 0 --demo`: resolves to { port, certificate (PEM, to trust), stop } once
// erpsim says where it listens.
function startErpsim(binary) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'erpsim-clients-'));
  const certificateFile = path.join(dir, 'erpsim.pem');
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ['--port', '0', '--demo', '--write-certificate', certificateFile],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`erpsim ended with ${code} before it listened: ${out}`)));
    child.stdout.on('data', (data) => {
      out += data;
      const m = out.match(/listening on [\d.]+:(\d+)/);
      if (m) {
        child.removeAllListeners('exit');
        const certificate = fs.readFileSync(certificateFile);
        fs.rmSync(dir, { recursive: true });
        resolve({ port: Number(m[1]), certificate, stop: () => child.kill('SIGTERM') });
      }
    });
  });
}

// Runs each [name, async fn(port, server)] in turn; prints "ok - name" or "not ok - name:
// why". Ends the process: 0 when all passed, 1 otherwise.
async function runCases(binary, cases) {
  const server = await startErpsim(binary);
  let failed = 0;
  for (const [name, run] of cases) {
    try {
      await run(server.port, server);
      console.log(`ok - ${name}`);
    } catch (e) {
      failed += 1;
      console.log(`not ok - ${name}: ${e && e.stack ? e.stack : e}`);
    }
  }
  server.stop();
  process.exit(failed ? 1 : 0);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { assert, requireOrSkip, runCases, sleep };
