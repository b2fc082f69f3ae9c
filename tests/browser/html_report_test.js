// The HTML report of a basic and of a multi-file run, opened in headless Chromium: no console
// error, no request leaving the file, every plot drawn, a hover showing a sample's tooltip, and
// every number on the page equal to the run's --json result. Saves a screenshot (and an A4 PDF) of
// each report. Exit 77 (skipped) where Chromium or puppeteer-core is not installed.
'use strict';

const {execFileSync} = require('child_process');
const fs = require('fs');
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

let failures = 0, passes = 0;
function check(condition, what) {
  if (condition) { ++passes; return; }
  ++failures;
  console.log('FAILED: ' + what);
}

function gyracal(args) {
  return execFileSync(cli, args, {cwd: out, encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'pipe']});
}

function pointer(object, p) {
  let value = object;
  for (const part of p.split('/').slice(1)) {
    if (value === null || value === undefined) return undefined;
    value = value[part.replace(/~1/g, '/').replace(/~0/g, '~')];
  }
  return value;
}

// `expectedPlots`: the plots the page must draw; the first, when it is the residual plot, is hovered.
async function examine(browser, name, html, run, expectedPlots) {
  const started = Date.now();
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 900});
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(String(e)));
  await page.setRequestInterception(true);
  const outside = [];
  page.on('request', r => {
    const url = r.url();
    if (url.startsWith('file:') || url.startsWith('data:') || url.startsWith('about:')) r.continue();
    else { outside.push(url); r.abort(); }
  });
  await page.goto('file://' + html, {waitUntil: 'load'});
  await page.waitForFunction(() => window.gyracalReport !== undefined, {timeout: 20000});

  check(errors.length === 0, name + ': console errors: ' + errors.join(' | '));
  check(outside.length === 0, name + ': requests beyond the file: ' + outside.join(' '));

  // Every plot has data and ink on its canvas.
  const plots = await page.evaluate(() => window.gyracalReport.plots);
  for (const id of expectedPlots) check(plots.includes(id), name + ': plot ' + id + ' missing (has ' + plots.join(', ') + ')');
  for (const id of plots) {
    const drawn = await page.evaluate(id => {
      const canvas = document.querySelector('#' + id + ' canvas');
      if (!canvas) return {points: 0, ink: 0};
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let ink = 0;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i + 3] > 0 && (pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200)) ++ink;
      return {points: window.gyracalReport.points(id), ink: ink};
    }, id);
    check(drawn.points > 0, name + ': plot ' + id + ' has no points');
    check(drawn.ink > 2000, name + ': plot ' + id + ' looks empty (' + drawn.ink + ' inked pixels)');
  }

  // A hover over a drawn sample shows which one it is.
  const hover = expectedPlots[0] === 'plot-residuals';
  if (hover) await page.evaluate(() => document.querySelector('#plot-residuals').scrollIntoView({block: 'center'}));
  const at = hover ? await page.evaluate(() => window.gyracalReport.firstPoint('plot-residuals')) : null;
  check(!hover || at !== null, name + ': no point to hover over');
  let tip = '';
  if (at) {
    await page.mouse.move(at.x - 30, at.y - 30);
    await page.mouse.move(at.x, at.y, {steps: 4});
    tip = await page.evaluate(() => {
      const t = document.querySelector('#plot-residuals .tooltip');
      return t && getComputedStyle(t).display !== 'none' ? t.textContent : '';
    });
    const samples = run.report_data.samples;
    const number = (tip.match(/^sample (\d+)/) || [])[1];
    check(number !== undefined && samples.sample.includes(Number(number)), name + ': tooltip names no sample: "' + tip + '"');
    check(/record/.test(tip) && /file /.test(tip) && /mm/.test(tip), name + ': tooltip lacks file, record or value: "' + tip + '"');
  }

  // Every number shown is the run's.
  const numbers = await page.evaluate(() => [...document.querySelectorAll('[data-path]')].map(e => ({
    path: e.getAttribute('data-path'), value: e.getAttribute('data-value'), tol: e.getAttribute('data-tol'),
    text: e.textContent})));
  check(numbers.length >= (hover ? 40 : 15), name + ': only ' + numbers.length + ' numbers carry their place in the JSON');
  let wrong = 0;
  for (const n of numbers) {
    const expected = pointer(run, n.path);
    if (typeof expected !== 'number') {
      if (!(expected === null && n.text.startsWith('—'))) { ++wrong; console.log('  ' + n.path + ': not a number in the JSON'); }
      continue;
    }
    const shown = parseFloat(n.text);
    if (Number(n.value) !== expected || !(Math.abs(shown - expected) <= Number(n.tol) + 1e-15)) {
      ++wrong;
      if (wrong < 10) console.log('  ' + n.path + ': page ' + n.text + ' (' + n.value + '), JSON ' + expected);
    }
  }
  check(wrong === 0, name + ': ' + wrong + ' number(s) differ from the JSON');
  const verdict = await page.$eval('#verdict', e => e.textContent);
  check(verdict.includes(run.report_data.verdict.text), name + ': verdict "' + verdict + '"');
  // The page heads with the run's one answer: the verdict on the recommended matrix, and its matrix.
  check(verdict.includes(run.recommendation.verdict), name + ': verdict is not the recommendation\'s: "' + verdict + '"');
  const first = await page.$eval('#matrices figure', e => e.querySelector('figcaption').textContent);
  check(first.startsWith('recommended: the ' + run.recommendation.matrix_name), name + ': first matrix "' + first + '"');
  const when = await page.$eval('#run-time', e => e.textContent).catch(() => '');
  check(when.includes(run.run_time_utc), name + ': run time "' + when + '"');
  // A refined run's budget: a share with its bar for every source and parameter.
  const budget = run.report_data.least_squares && run.report_data.least_squares.budget;
  if (budget) {
    const cells = await page.$$eval('#budget table.budget .share', l => l.length);
    check(cells === budget.sources.length * budget.parameters.length, name + ': budget cells ' + cells);
  }
  const sums = await page.$$eval('#inputs code.sha256', l => l.map(e => e.textContent));
  check(sums.length === run.inputs.length && run.inputs.every((f, i) => sums[i] === f.sha256),
        name + ': checksums ' + sums.join(' '));
  const version = await page.$eval('#library-version', e => e.textContent);
  check(version === run.report_data.library_version, name + ': library version ' + version);
  const decimation = run.report_data.samples.decimation;
  if (decimation) check((await page.content()).includes(decimation), name + ': the decimation is not said on the plot');

  check(fs.statSync(html).size < 2 * 1024 * 1024, name + ': the page is larger than 2 MB');
  await page.screenshot({path: path.join(out, name + '-report.png'), fullPage: true});
  await page.emulateMediaType('print');
  await page.pdf({path: path.join(out, name + '-report.pdf'), format: 'A4', printBackground: true});
  await page.close();
  console.log(name + ': ' + numbers.length + ' numbers, ' + plots.length + ' plots, tooltip "' + tip + '", ' +
              fs.statSync(html).size + ' bytes, ' + (Date.now() - started) + ' ms');
}

(async () => {
  const started = Date.now();
  fs.rmSync(out, {recursive: true, force: true});
  fs.mkdirSync(out, {recursive: true});
  gyracal(['simulate', 'basic', '--out', 'basic-data', '--seed', '7', '--samples', '3000', '--point-noise', '0.005',
           '--direction-noise', '0.0001', '--outliers', '0.02']);
  const basic = JSON.parse(gyracal(['basic', 'basic-data/basic_input.txt', '--out', 'basic-run', '--refine', '--json',
                                    '--html', 'basic-run/report.html']));
  // Enough grid samples (3 × 60 records × 32 points) for the residual plot to decimate.
  gyracal(['simulate', 'multi', '--out', 'multi-data', '--seed', '4', '--files', '3', '--records', '900', '--points',
           '800', '--scan-noise', '0.01', '--plane-noise', '0.005', '--start-angle', '0.2', '--start-offset', '0.2']);
  const multi = JSON.parse(gyracal(['multi', '--list', 'multi-data/multi_pairs.txt', '--start', 'multi-data/multi_start.txt',
                                    '--tolerance', '1', '--out', 'multi-run', '--refine', '--json', '--no-progress',
                                    '--html', 'multi-run/report.html']));
  check(multi.report_data.samples.total > multi.report_data.samples.shown, 'the multi-file plot data are not decimated');
  // A run the tolerance rejects has no residuals: the page still draws what there is.
  let rejected = null;
  try {
    gyracal(['multi', '--list', 'multi-data/multi_pairs.txt', '--start', 'multi-data/multi_start.txt', '--tolerance',
             '0.01', '--out', 'rejected-run', '--json', '--no-progress', '--html', 'rejected-run/report.html']);
  } catch (e) {
    rejected = e.status === 3 ? JSON.parse(e.stdout) : null;
  }
  check(rejected !== null && rejected.rejected_by_tolerance, 'the run with a tolerance of 0.01 mm was not rejected');
  const runs = Date.now() - started;

  const browser = await puppeteer.launch({
    executablePath: chromium, headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--allow-file-access-from-files']
  });
  try {
    await examine(browser, 'basic', path.join(out, 'basic-run', 'report.html'), basic,
                  ['plot-residuals', 'plot-histogram-0', 'plot-histogram-1', 'plot-filter']);
    await examine(browser, 'multi', path.join(out, 'multi-run', 'report.html'), multi,
                  ['plot-residuals', 'plot-spreads', 'plot-histogram-0', 'plot-histogram-1']);
    if (rejected) await examine(browser, 'rejected', path.join(out, 'rejected-run', 'report.html'), rejected, ['plot-spreads']);
  } finally {
    await browser.close();
  }
  console.log('runs ' + runs + ' ms, browser ' + (Date.now() - started - runs) + ' ms; screenshots in ' + out);
  console.log(passes + ' passed, ' + failures + ' failed');
  process.exit(failures === 0 ? 0 : 1);
})().catch(e => {
  console.log('FAILED: ' + (e && e.stack || e));
  process.exit(1);
});
