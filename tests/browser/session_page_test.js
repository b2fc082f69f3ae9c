// The page of `gyracal session` in headless Chromium, during a replayed simulated session: U falls
// after each plane, the advice changes when a plane arrives, the stop message appears at the target,
// no console error, no request leaves 127.0.0.1, and a request without the session's token (or with
// another one) is refused. Exit 77 (skipped) where Chromium or puppeteer-core is not installed.
'use strict';

const {execFileSync, spawn} = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');

const SKIP = 77;

function argument(name) {
  const i = process.argv.indexOf('--' + name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : '';
}

const cli = argument('cli');
const web = argument('web');
const out = argument('out');
let chromium = argument('chromium');
if (!chromium) chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(p => fs.existsSync(p)) || '';
if (!chromium || !fs.existsSync(chromium)) {
  console.log('SKIP: Chromium is not installed (scripts/install-deps.sh report installs it)');
  process.exit(SKIP);
}
let puppeteer;
try {
  puppeteer = require(path.join(web, 'node_modules', 'puppeteer-core'));
} catch (e) {
  console.log('SKIP: puppeteer-core is not installed in ' + web + ' (scripts/install-deps.sh report runs npm ci there)');
  process.exit(SKIP);
}

let failures = 0;
function check(condition, what) {
  if (condition) return;
  ++failures;
  console.log('FAILED: ' + what);
}

function status(url, headers) {
  return new Promise(resolve => {
    http.get(url, {headers: headers || {}}, r => { r.resume(); resolve(r.statusCode); }).on('error', () => resolve(-1));
  });
}

const sleep = ms => new Promise(r => setTimeout(r, ms));
// Reached at the fifth of the eight planes of this data set (U 0.0129 mm there, 0.038 mm at the fourth).
const TARGET_MM = '0.02';

async function main() {
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  execFileSync(cli, ['simulate', 'basic', '--out', 'data', '--samples', '240', '--planes', '8', '--point-noise', '0.02',
                     '--direction-noise', '2e-4'], {cwd: out, stdio: 'ignore'});
  const session = spawn(cli, ['session', '--replay', 'data/basic_input.txt', '--interval', '1.2', '--target-u-mm', TARGET_MM,
                              '--out', 'run'], {cwd: out, stdio: ['ignore', 'pipe', 'pipe']});
  let printed = '';
  session.stdout.on('data', d => { printed += d; });
  session.stderr.on('data', d => { printed += d; });
  const ended = new Promise(resolve => session.on('exit', code => resolve(code)));
  let url = '';
  for (let i = 0; i < 100 && !url; ++i) {
    const m = /page: (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(printed);
    if (m) url = m[1]; else await sleep(100);
  }
  if (!url) { console.log('FAILED: the session printed no page address:\n' + printed); session.kill(); process.exit(1); }
  const origin = url.replace(/\/\?token=.*/, '');
  const token = url.replace(/.*token=/, '');

  // Refused without the token, with another, and on a path that is no document of the session.
  check(await status(origin + '/') === 403, 'the page without its token was served');
  check(await status(origin + '/state') === 403, 'the state without its token was served');
  check(await status(origin + '/state?token=' + token.replace(/./, c => c === '0' ? '1' : '0')) === 403,
        'the state with another token was served');
  check(await status(origin + '/../../etc/passwd?token=' + token) === 404, 'a path outside the session answered');
  check(await status(url, {Host: 'elsewhere.example:80'}) === 403, 'a request naming another host was served');
  check(await status(url) === 200, 'the page with its token was refused');

  const browser = await puppeteer.launch({executablePath: chromium, headless: true,
                                          args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage']});
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', e => errors.push(String(e)));
    await page.setRequestInterception(true);
    const outside = [];
    page.on('request', r => {
      if (r.url().startsWith(origin + '/')) r.continue();
      else { outside.push(r.url()); r.abort(); }
    });
    await page.goto(url, {waitUntil: 'load'});
    // What the page showed after each update, as it came.
    const seen = new Map();
    for (let i = 0; i < 300; ++i) {
      const now = await page.evaluate(() => ({
        updates: window.gyracalSession.updates, finished: window.gyracalSession.finished,
        planes: document.getElementById('planes').textContent, u: document.getElementById('u-mm').textContent,
        advice: document.getElementById('advice').textContent, stop: document.getElementById('stop').textContent,
        charts: document.querySelectorAll('canvas').length}));
      if (now.updates > 0 && !seen.has(now.planes)) seen.set(now.planes, now);
      if (now.finished) break;
      await sleep(100);
    }
    const shown = [...seen.values()];
    const u = shown.map(s => parseFloat(s.u)).filter(v => Number.isFinite(v));
    check(shown.length >= 6, 'the page showed ' + shown.length + ' of the 8 planes');
    check(u.length >= 4, 'U was finite on only ' + u.length + ' updates');
    for (let i = 1; i < u.length; ++i) check(u[i] < u[i - 1], 'U did not fall from ' + u[i - 1] + ' to ' + u[i]);
    let changes = 0;
    for (let i = 1; i < shown.length; ++i) if (shown[i].advice !== shown[i - 1].advice) ++changes;
    check(changes >= 1, 'the advice never changed when a plane arrived: ' + shown.map(s => s.advice).join(' | '));
    const before = shown.filter(s => !s.stop);
    const after = shown.filter(s => s.stop);
    check(before.length > 0 && before.every(s => s.advice.startsWith('measure')), 'advice before the target: ' +
          before.map(s => s.advice).join(' | '));
    check(after.length > 0 && after[0].stop.includes('Target reached'), 'no stop message at the target');
    check(after.every(s => parseFloat(s.u) <= parseFloat(TARGET_MM)), 'the stop message came above the target');
    check(shown.every(s => s.charts >= 2), 'the two charts were not drawn');
    await page.screenshot({path: path.join(out, 'session.png'), fullPage: true});
    check(errors.length === 0, 'console errors: ' + errors.join(' | '));
    check(outside.length === 0, 'requests beyond the session: ' + outside.join(' '));
  } finally {
    await browser.close();
  }
  const code = await ended;
  check(code === 0, 'the session ended with ' + code + ':\n' + printed);
  check(fs.existsSync(path.join(out, 'run', 'gyracal-result.json')), 'the session wrote no run result');
  console.log(failures === 0 ? 'session page: all checks passed' : failures + ' check(s) failed');
  process.exit(failures === 0 ? 0 : 1);
}

main().catch(e => { console.log('FAILED: ' + (e && e.stack || e)); process.exit(1); });
