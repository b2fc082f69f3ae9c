// The gyracal HTML report: draws one run's JSON object (embedded in the page as #gyracal-run) with
// uPlot. Everything it shows comes from that object; every number shown carries the JSON pointer it
// came from (data-path) and its exact value (data-value), so a test can hold the page to the JSON.
(function () {
  'use strict';

  // Colour-blind-safe: Okabe–Ito without its yellow, then Paul Tol's muted scheme. Beyond twelve
  // groups colours repeat; the tooltip always names the group.
  const PALETTE = ['#0072B2', '#D55E00', '#009E73', '#CC79A7', '#E69F00', '#56B4E9', '#332288', '#882255',
                   '#117733', '#999933', '#44AA99', '#AA4499'];
  const REMOVED = '#9a9a9a';
  const LIMIT = '#B2182B';
  const INK = '#1a1a1a';
  const PRINT_WIDTH = 660;  // px of a plot on an A4 page with 15 mm margins

  const run = JSON.parse(document.getElementById('gyracal-run').textContent);
  const data = run.report_data || {};
  const root = document.getElementById('report');
  const plots = [];

  // --- building blocks -------------------------------------------------------------------------

  function el(tag, attrs, children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attrs || {})) {
      if (key === 'text') node.textContent = value;
      else if (key === 'cls') node.className = value;
      else node.setAttribute(key, value);
    }
    for (const child of [].concat(children || [])) {
      if (child === null || child === undefined) continue;
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    }
    return node;
  }

  function at(pointer) {
    let value = run;
    for (const part of pointer.split('/').slice(1)) {
      if (value === null || value === undefined) return undefined;
      value = value[part.replace(/~1/g, '/').replace(/~0/g, '~')];
    }
    return value;
  }

  // Six significant digits, or `fixed` decimals; `tol` is half a unit of the last digit shown.
  function format(value, fixed) {
    if (value === null || value === undefined || !Number.isFinite(value)) return {text: '—', tol: 0};
    if (fixed !== undefined) return {text: value.toFixed(fixed), tol: 0.5 * Math.pow(10, -fixed)};
    if (value === 0) return {text: '0', tol: 0};
    const magnitude = Math.floor(Math.log10(Math.abs(value)));
    let text = (magnitude < -4 || magnitude >= 7) ? value.toExponential(5) : value.toPrecision(6);
    // Trailing zeros say nothing the value does not: 0.0015, not 0.00150000.
    text = text.replace(/(\.\d*?)0+(e|$)/, '$1$2').replace(/\.(e|$)/, '$1');
    return {text: text, tol: 0.5 * Math.pow(10, magnitude - 5) * 1.0000001};
  }

  // A number from the run's JSON, shown with its place in it.
  function num(pointer, fixed, unit) {
    const value = at(pointer);
    const shown = format(value, fixed);
    const node = el('span', {cls: 'num', 'data-path': pointer, text: shown.text + (unit ? (unit === '°' ? '' : ' ') + unit : '')});
    if (typeof value === 'number') {
      node.setAttribute('data-value', String(value));
      node.setAttribute('data-tol', String(shown.tol));
    }
    return node;
  }

  function section(id, title, intro) {
    const s = el('section', {id: id}, [el('h2', {text: title})]);
    if (intro) s.appendChild(el('p', {cls: 'intro', text: intro}));
    root.appendChild(s);
    return s;
  }

  function table(headers, rows, cls) {
    return el('table', {cls: cls || ''}, [
      el('thead', {}, [el('tr', {}, headers.map(h => el('th', {scope: 'col', text: h})))]),
      el('tbody', {}, rows.map(r => el('tr', {}, r.map(c => el('td', {}, [c])))))
    ]);
  }

  function bytes(n) {
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MiB';
    if (n >= 1024) return (n / 1024).toFixed(1) + ' KiB';
    return n + ' B';
  }

  // --- the reader's order: verdict, matrices, checks, warnings, plots, inputs ---------------------

  function header() {
    const kind = data.kind === 'multi' ? 'Multi-file calibration' : 'Basic calibration';
    const subject = data.kind === 'multi' ? (run.files || []).length + ' file pair(s)' : (run.input || '');
    root.appendChild(el('header', {}, [
      el('h1', {text: kind + ' report'}),
      el('p', {cls: 'subject', text: subject})
    ]));
    const v = data.verdict || {};
    root.appendChild(el('p', {id: 'verdict', cls: 'verdict ' + (v.accepted ? 'ok' : 'bad'), role: 'status'}, [
      el('strong', {text: v.accepted ? '✔ ' : '✘ '}), v.text || 'no verdict', el('span', {cls: 'ls', text: ' — ' + (v.result || v.least_squares || '')})
    ]));
  }

  function matrices() {
    const s = section('matrices', 'Matrices',
      'Each 4×4 transform maps the accessory\'s frame into the tracker\'s (rotation, then translation in mm).');
    const grid = el('div', {cls: 'matrices'});
    (data.matrices || []).forEach((m, i) => {
      const base = '/report_data/matrices/' + i + '/matrix/';
      const rows = [];
      for (let r = 0; r < 4; ++r) {
        const cells = [];
        for (let c = 0; c < 4; ++c) cells.push(el('td', {}, [num(base + (4 * r + c), c === 3 ? 5 : 7)]));
        rows.push(el('tr', {}, cells));
      }
      const box = el('figure', {cls: 'matrix ' + m.role}, [
        el('figcaption', {text: m.title}), el('table', {cls: 'm4'}, [el('tbody', {}, rows)])
      ]);
      if (m.uncertainty) {
        const u = '/report_data/matrices/' + i + '/uncertainty/';
        box.appendChild(el('p', {cls: 'u'}, ['U (k = ', num(u + 'coverage_factor'), '): rotation ',
          num(u + 'rotation_deg', undefined, '°'), ', translation ', num(u + 'translation_mm', undefined, 'mm')]));
      }
      if (m.reason) box.appendChild(el('p', {cls: 'reason', text: m.reason}));
      if (m.forms) {
        const f = '/report_data/matrices/' + i + '/forms/';
        box.appendChild(el('p', {cls: 'forms'}, ['quaternion (w, x, y, z) (', num(f + 'quaternion_wxyz/0', 9), ', ',
          num(f + 'quaternion_wxyz/1', 9), ', ', num(f + 'quaternion_wxyz/2', 9), ', ', num(f + 'quaternion_wxyz/3', 9),
          '); roll ', num(f + 'euler_deg/roll', 6, '°'), ', pitch ', num(f + 'euler_deg/pitch', 6, '°'), ', yaw ',
          num(f + 'euler_deg/yaw', 6, '°'), ' (' + m.forms.euler_deg.convention + '); ',
          m.forms.inverse.frames.from + ' → ' + m.forms.inverse.frames.to + ': the inverse.']));
      }
      grid.appendChild(box);
    });
    s.appendChild(grid);
  }

  function checksTable(list, pointer) {
    return table(['check', 'figure', 'limit', 'margin', 'result', 'what was compared'], list.map((c, i) => [
      el('span', {text: c.name}),
      // A check an earlier failure made moot has no figure to show.
      c.tested ? num(pointer + i + '/figure', undefined, c.unit) : el('span', {text: '—'}),
      num(pointer + i + '/limit', undefined, c.unit),
      c.tested ? num(pointer + i + '/margin', undefined, c.unit) : el('span', {text: '—'}),
      el('span', {cls: 'mark ' + (c.passed ? 'pass' : c.tested ? 'fail' : 'skip'),
                  text: c.passed ? 'pass' : c.tested ? 'FAIL' : 'skip'}),
      el('span', {cls: 'detail', text: c.detail})
    ]), 'checks');
  }

  function checks() {
    const s = section('checks', 'Grade checks',
      'Each check holds a figure of the run against its limit; the margin is limit − figure, and a negative margin fails.');
    if ((data.checks || []).length === 0) s.appendChild(el('p', {text: 'The run was not graded.'}));
    else s.appendChild(checksTable(data.checks, '/report_data/checks/'));
    if (data.least_squares && data.least_squares.checks) {
      s.appendChild(el('h3', {text: 'The least-squares matrix by the same limits'}));
      s.appendChild(el('p', {cls: 'intro', text: data.least_squares.verdict}));
      s.appendChild(checksTable(data.least_squares.checks, '/report_data/least_squares/checks/'));
    }
    conformity(s);
  }

  // The recommended matrix's limits under the decision rule its usability was decided by (simple
  // acceptance) and under guarded acceptance, with the probability that the true figure is beyond.
  function conformity(s) {
    const rec = run.recommendation || {};
    const list = rec.conformity || [];
    if (list.length === 0) return;
    s.appendChild(el('h3', {text: 'Conformity of the recommended matrix'}));
    s.appendChild(el('p', {cls: 'intro', text: 'Decided by ' + rec.decision_rule + '; guarded acceptance (guard band w = U) ' +
      'accepts only a figure at least w below its limit.'}));
    const p = '/recommendation/conformity/';
    s.appendChild(table(['limit', 'figure', 'limit', 'u', 'guard band w', 'simple acceptance', 'guarded acceptance',
                         'P(beyond limit)'], list.map((c, i) => [
      el('span', {text: c.test}),
      num(p + i + '/figure', undefined, c.unit),
      num(p + i + '/limit', undefined, c.unit),
      num(p + i + '/standard_uncertainty', undefined, c.unit),
      num(p + i + '/guarded/guard_band', undefined, c.unit),
      el('span', {cls: 'mark ' + (c.simple.accepted ? 'pass' : 'fail'), text: c.simple.zone}),
      el('span', {cls: 'mark ' + (c.guarded.accepted ? 'pass' : 'fail'), text: c.guarded.zone}),
      num(p + i + '/probability_beyond_limit')
    ]), 'checks conformity'));
  }

  // The least-squares uncertainty split by source: a row per source, its share of each parameter's
  // variance with a bar (correlations between one sample's sources make up the rest, so a share can
  // be below 0 or above 100 %; the bar is drawn between those).
  function budget() {
    const b = data.least_squares && data.least_squares.budget;
    if (!b || !b.sources || !b.parameters) return;
    const s = section('budget', 'Uncertainty budget',
      'What each source of error contributes to each parameter\'s variance in the least-squares fit (its share); ' +
      'the correlations between the sources of one sample make up the rest.');
    const base = '/report_data/least_squares/budget/sources/';
    const header = ['source'].concat(b.parameters.map(p => String(p)));
    s.appendChild(table(header, b.sources.map((source, si) => [el('span', {text: source.name, title: source.description || ''})]
      .concat(b.parameters.map((p, pi) => {
        const share = (source.share || [])[pi];
        const width = typeof share === 'number' ? Math.max(0, Math.min(1, share)) * 100 : 0;
        return el('span', {cls: 'share'}, [el('span', {cls: 'bar', style: 'width: ' + width.toFixed(1) + '%'}),
                                           num(base + si + '/share/' + pi, 3)]);
      }))), 'budget'));
  }

  function warnings() {
    const s = section('warnings', 'Warnings');
    const list = data.warnings || [];
    if (list.length === 0) {
      s.appendChild(el('p', {text: 'None: nothing the grading does not see stood out.'}));
      return;
    }
    s.appendChild(el('ul', {cls: 'warnings'}, list.map(w => el('li', {}, [
      el('span', {cls: 'w', text: w.text}), el('br'), el('span', {cls: 'todo', text: 'What to do: ' + w.advice})
    ]))));
  }

  // --- plots -------------------------------------------------------------------------------------

  function figure(s, id, title, caption, note) {
    const box = el('div', {cls: 'plot', id: id, role: 'img', 'aria-label': title});
    const fig = el('figure', {cls: 'figure'}, [el('h3', {text: title}), el('p', {cls: 'caption', text: caption}), box]);
    if (note) fig.appendChild(el('p', {cls: 'note', text: note}));
    s.appendChild(fig);
    return box;
  }

  function plotWidth(box) {
    return Math.max(320, Math.min(box.clientWidth || 900, 1060));
  }

  // Nearest drawn point to the cursor within 14 px, over every point series.
  function tooltipPlugin(describe) {
    let tip, ring;
    const hide = () => { tip.style.display = 'none'; ring.style.display = 'none'; };
    return {
      hooks: {
        init: u => {
          tip = el('div', {cls: 'tooltip', role: 'tooltip'});
          ring = el('div', {cls: 'hover-ring'});
          u.over.appendChild(ring);
          u.over.appendChild(tip);
          hide();
          u.over.addEventListener('mouseleave', hide);
        },
        setCursor: u => {
          const {left, top} = u.cursor;
          if (left === undefined || left < 0) { hide(); return; }
          let best = null, bestD = 14 * 14;
          const xs = u.data[0];
          for (let s = 1; s < u.series.length; ++s) {
            if (!u.series[s].show || u.series[s].noTip) continue;
            const ys = u.data[s];
            for (let i = 0; i < xs.length; ++i) {
              const y = ys[i];
              if (y === null || y === undefined) continue;
              const dx = u.valToPos(xs[i], 'x') - left, dy = u.valToPos(y, u.series[s].scale) - top;
              const d = dx * dx + dy * dy;
              if (d < bestD) { bestD = d; best = [s, i]; }
            }
          }
          if (!best) { hide(); return; }
          tip.textContent = '';
          describe(best[0], best[1]).forEach(line => tip.appendChild(el('div', {text: line})));
          tip.style.display = 'block';
          const x = u.valToPos(xs[best[1]], 'x'), y = u.valToPos(u.data[best[0]][best[1]], u.series[best[0]].scale);
          ring.style.left = x + 'px';
          ring.style.top = y + 'px';
          ring.style.display = 'block';
          tip.style.left = Math.min(x + 12, u.over.clientWidth - 240) + 'px';
          tip.style.top = Math.max(y - 12 - tip.offsetHeight, 0) + 'px';
        }
      }
    };
  }

  function pointSeries(label, colour, hollow) {
    return {
      label: label, stroke: colour, fill: hollow ? '#ffffff' : colour, width: 0,
      paths: () => null,
      points: {show: true, size: hollow ? 5.5 : 4.5, width: 1.25, stroke: colour, fill: hollow ? '#ffffff' : colour}
    };
  }

  function lineSeries(label, colour, dash) {
    return {label: label, stroke: colour, width: 2, dash: dash || [], points: {show: false}, noTip: true};
  }

  function makePlot(box, opts, columns, describe) {
    opts.width = plotWidth(box);
    opts.height = opts.height || 300;
    opts.legend = {live: false};
    opts.cursor = Object.assign({points: {show: false}, drag: {x: true, y: false}}, opts.cursor || {});
    opts.plugins = describe ? [tooltipPlugin(describe)] : [];
    const u = new uPlot(opts, columns, box);
    plots.push({id: box.id, plot: u});
    return u;
  }

  function axes(xLabel, yLabel, xValues) {
    const style = {stroke: INK, grid: {stroke: '#e3e3e3'}, ticks: {stroke: '#bdbdbd'}, font: '13px sans-serif',
                   labelFont: 'bold 13px sans-serif'};
    return [Object.assign({label: xLabel}, style, xValues ? {values: xValues} : {}),
            Object.assign({label: yLabel, size: 70}, style)];
  }

  function groupName(g) { return ((data.groups || [])[g] || {}).name || ('group ' + (g + 1)); }

  // Residual per sample, one series per group (plane or file), removed samples in grey.
  function residualPlot(s) {
    const smp = data.samples || {};
    const xs = smp.sample || [];
    if (xs.length === 0) return;
    const basic = data.kind === 'basic';
    const groups = data.groups || [];
    const series = [{label: 'sample'}];
    const columns = [xs];
    const owner = [null];   // [values, isEnd] of each series, for the tooltip
    const values = basic ? [[smp.start_deviation_mm, false]].concat(smp.end_deviation_mm ? [[smp.end_deviation_mm, true]] : [])
                         : [[smp.residual_mm, false]];
    groups.forEach((g, gi) => {
      values.forEach(([v, isEnd]) => {
        const col = xs.map((_, i) => (smp.group[i] === gi && smp.kept[i]) ? v[i] : null);
        if (col.every(y => y === null)) return;
        series.push(pointSeries(g.name + (basic ? (isEnd ? ', end' : ', start') : ''), PALETTE[gi % PALETTE.length], isEnd));
        columns.push(col);
        owner.push([v, isEnd]);
      });
    });
    values.forEach(([v, isEnd]) => {
      const col = xs.map((_, i) => smp.kept[i] ? null : v[i]);
      if (col.every(y => y === null)) return;
      series.push(pointSeries((basic ? 'removed by the filter' : 'rejected as outlier') + (basic ? (isEnd ? ', end' : ', start') : ''), REMOVED, true));
      columns.push(col);
      owner.push([v, isEnd]);
    });
    const title = basic ? 'Residuals per sample: distance − radius after calibration'
                        : 'Residuals per sample: |d − 19.05| under the ' + (smp.matrix === 'refined' ? 'refined' : 'starting') + ' matrix';
    const caption = basic
      ? 'Each dot is a sample\'s start (filled) or end (hollow) point: how far it lies from its plane minus the reflector radius, coloured by plane; a good calibration keeps them in a thin band around 0, and grey ones are those the distance filter removed.'
      : 'Each dot is a grid sample, coloured by file: how far its point lies from the reflector radius off its plane; a good calibration keeps them all low, and grey ones are the outliers the run rejected.';
    // The kept samples set the scale; removed ones far off would squash them into a line.
    let lo = Infinity, hi = -Infinity, outside = 0;
    values.forEach(([v]) => xs.forEach((_, i) => {
      if (smp.kept[i] && v[i] !== null) { lo = Math.min(lo, v[i]); hi = Math.max(hi, v[i]); }
    }));
    const pad = Number.isFinite(hi - lo) ? Math.max((hi - lo) * 0.08, 1e-6) : 0;
    if (Number.isFinite(lo)) values.forEach(([v]) => xs.forEach((_, i) => {
      if (!smp.kept[i] && v[i] !== null && (v[i] < lo - pad || v[i] > hi + pad)) ++outside;
    }));
    const notes = [smp.decimation, outside ? outside + ' ' + (basic ? 'removed' : 'rejected') +
                   ' point(s) lie beyond the range of the kept ones and are not drawn here' +
                   (basic ? ' (the filter band plot shows them)' : '') + '.' : ''].filter(t => t).join(' ');
    const box = figure(s, 'plot-residuals', title, caption, notes || null);
    const name = basic ? (run.input || '').split(/[\\/]/).pop() : null;
    const yScale = Number.isFinite(lo) ? {range: () => [lo - pad, hi + pad]} : {};
    makePlot(box, {series: series, axes: axes('sample', basic ? 'deviation (mm)' : 'residual (mm)'),
                   scales: {x: {time: false}, y: yScale}}, columns, (si, i) => {
      const [v, isEnd] = owner[si];
      const g = smp.group[i];
      const lines = ['sample ' + xs[i]];
      if (basic) {
        lines.push('file ' + name + ', record: sample ' + xs[i] + (isEnd ? ', end point' : ', start point'));
        lines.push(groupName(g) + ' — ' + ((groups[g] || {}).detail || ''));
        lines.push('deviation ' + format(v[i]).text + ' mm' + (smp.kept[i] ? '' : ' (removed by the filter)'));
      } else {
        lines.push('file ' + groupName(g) + ', record ' + smp.record[i] + ', point ' + smp.point[i]);
        lines.push('residual ' + format(v[i]).text + ' mm' + (smp.kept[i] ? ' (kept)' : ' (rejected as outlier)'));
      }
      return lines;
    });
  }

  // The basic run's distance filter: distances after the rotation alone against the band it kept.
  function filterPlot(s) {
    const smp = data.samples || {};
    const f = data.filter || {};
    const xs = smp.sample || [];
    if (data.kind !== 'basic' || xs.length === 0 || !f.ran) return;
    const series = [{label: 'sample'}], columns = [xs], owner = [null];
    const add = (v, isEnd, keptOnes) => {
      if (!v) return;
      const col = xs.map((_, i) => (!!smp.kept[i] === keptOnes) ? v[i] : null);
      if (col.every(y => y === null)) return;
      series.push(pointSeries((isEnd ? 'end' : 'start') + (keptOnes ? ', kept' : ', removed'),
                              keptOnes ? (isEnd ? PALETTE[1] : PALETTE[0]) : REMOVED, isEnd || !keptOnes));
      columns.push(col);
      owner.push([v, isEnd]);
    };
    // End points first, so the filled start points are drawn over the hollow ones.
    add(smp.end_rotated_mm, true, true);
    add(smp.start_rotated_mm, false, true);
    add(smp.end_rotated_mm, true, false);
    add(smp.start_rotated_mm, false, false);
    const line = (label, value, colour, dash) => {
      series.push(lineSeries(label, colour, dash));
      columns.push(xs.map(() => value));
      owner.push(null);
    };
    line('band (start), upper edge', f.centre_mm + f.start_half_width_mm, PALETTE[0], [6, 4]);
    line('band (start), lower edge', f.centre_mm - f.start_half_width_mm, PALETTE[0], [6, 4]);
    if (smp.end_rotated_mm) {
      line('band (end), upper edge', f.centre_mm + f.end_half_width_mm, PALETTE[1], [2, 3]);
      line('band (end), lower edge', f.centre_mm - f.end_half_width_mm, PALETTE[1], [2, 3]);
    }
    line('radius ' + f.smr_radius_mm + ' mm', f.smr_radius_mm, INK, []);
    // The band sets the scale: a few gross errors far off would squash it into a line.
    const half = Math.max(f.start_half_width_mm, smp.end_rotated_mm ? f.end_half_width_mm : 0, 1e-6);
    const lo = f.centre_mm - 2.5 * half, hi = f.centre_mm + 2.5 * half;
    let outside = 0;
    for (const v of [smp.start_rotated_mm, smp.end_rotated_mm]) if (v) v.forEach(y => { if (y < lo || y > hi) ++outside; });
    const box = figure(s, 'plot-filter', 'The distance filter\'s band',
      'Each dot is a sample\'s point-to-plane distance after the rotation alone; the filter keeps a sample while its points lie inside the dashed band around ' +
      f.centre_mm + ' mm, so a wide band or many grey dots means the rotation left large errors.',
      outside ? outside + ' point(s) lie beyond 2.5 band half-widths from its centre and are not drawn.' : null);
    makePlot(box, {series: series, axes: axes('sample', 'distance (mm)'),
                   scales: {x: {time: false}, y: {range: () => [lo, hi]}}}, columns, (si, i) => {
      const [v, isEnd] = owner[si];
      return ['sample ' + xs[i], 'file ' + (run.input || '').split(/[\\/]/).pop() + ', record: sample ' + xs[i] +
              (isEnd ? ', end point' : ', start point'), groupName(smp.group[i]),
              'distance after rotation ' + format(v[i]).text + ' mm' + (smp.kept[i] ? ' (kept)' : ' (removed)')];
    });
  }

  function spreadsPlot(s) {
    if (data.kind !== 'multi') return;
    const spreads = data.spreads_mm || [];
    if (spreads.every(v => v === null)) {
      s.appendChild(el('p', {text: 'No file has a spread (each needs at least 5 kept samples).'}));
      return;
    }
    const xs = spreads.map((_, i) => i + 1);
    const tol = data.tolerance_mm;
    const series = [{label: 'file'}, {label: 'spread', stroke: PALETTE[0], fill: 'rgba(0,114,178,0.55)', width: 1,
                      paths: uPlot.paths.bars({size: [0.6, 80]}), points: {show: false}}];
    const columns = [xs, spreads];
    if (tol !== null && tol !== undefined) {
      series.push(lineSeries('tolerance ' + tol + ' mm', LIMIT, [8, 4]));
      columns.push(xs.map(() => tol));
    }
    const box = figure(s, 'plot-spreads', 'Spread of each file under the starting matrix',
      'Each bar is one file\'s standard deviation of its kept distance residuals before refining' +
      (tol !== null && tol !== undefined ? '; a bar above the red tolerance line stops the run.' : '; no tolerance was given, so none stops the run.'), null);
    makePlot(box, {series: series, scales: {x: {time: false, range: [0.5, xs.length + 0.5]},
                                            y: {range: (u, min, max) => [0, Math.max(max, tol || 0) * 1.15]}},
                   axes: (() => {
                     const a = axes('file', 'spread (mm)', (u, splits) => splits.map(v => String(v)));
                     a[0].splits = () => xs;
                     return a;
                   })()},
             columns, (si, i) => ['file ' + xs[i] + ': ' + groupName(i), 'spread ' + format(spreads[i]).text + ' mm' +
                                  (tol !== null && tol !== undefined ? (spreads[i] > tol ? ' (above tolerance)' : ' (within tolerance)') : '')]);
  }

  function density(model, x) {
    const sigma = model.sigma;
    if (!(sigma > 0)) return 0;
    const pdf = m => Math.exp(-0.5 * ((x - m) / sigma) ** 2) / (sigma * Math.sqrt(2 * Math.PI));
    if (model.kind === 'folded-normal') return x < 0 ? 0 : pdf(model.mean) + pdf(-model.mean);
    return pdf(model.mean);
  }

  function histogramPlots(s) {
    (data.histograms || []).forEach((h, hi) => {
      if (!h.counts) return;
      const model = h.model;
      const modelCounts = h.centres.map(x => h.count * h.bin_width * density(model, x));
      const box = figure(s, 'plot-histogram-' + hi, 'Histogram: ' + h.title,
        'Bars count the residuals in each bin and the line is the noise model, scaled to them: ' + model.text +
        '; bars well above the line far from the middle are residuals the model does not explain.',
        (h.below || h.above) ? (h.below + h.above) + ' value(s) beyond ±' + h.span_sigmas + ' robust σ of the median are not drawn.' : null);
      makePlot(box, {
        series: [{label: 'residual (mm)'},
                 {label: 'count', stroke: PALETTE[0], fill: 'rgba(0,114,178,0.45)', width: 1,
                  paths: uPlot.paths.bars({size: [0.92, 100], align: 0}), points: {show: false}},
                 Object.assign(lineSeries('noise model', PALETTE[1], []), {paths: uPlot.paths.spline()})],
        scales: {x: {time: false, range: [h.low, h.low + h.bin_width * h.counts.length]},
                 y: {range: (u, min, max) => [0, max * 1.1]}},
        axes: axes('residual (mm)', 'count')
      }, [h.centres, h.counts, modelCounts], (si, i) => [
        'bin ' + format(h.centres[i] - h.bin_width / 2).text + ' to ' + format(h.centres[i] + h.bin_width / 2).text + ' mm',
        h.counts[i] + ' residual(s), model ' + modelCounts[i].toFixed(1)]);
    });
  }

  function plotsSection() {
    const s = section('plots', 'Plots',
      'Drag across a plot to zoom in, double-click to zoom out; hover over a point to see which sample it is.');
    residualPlot(s);
    spreadsPlot(s);
    histogramPlots(s);
    filterPlot(s);
  }

  function inputs() {
    const s = section('inputs', 'Inputs and settings', 'What the run read and how it was asked for, so that it can be repeated.');
    s.appendChild(table(['input', 'file', 'size', 'contents'], (data.inputs || []).map((f, i) => [
      el('span', {text: f.role}), el('code', {text: f.path}),
      el('span', {cls: 'num', 'data-path': '/report_data/inputs/' + i + '/bytes', 'data-value': String(f.bytes),
                  'data-tol': '0', text: f.bytes + ' bytes' + (f.bytes >= 1024 ? ' (' + bytes(f.bytes) + ')' : '')}, []),
      el('span', {text: f.count})
    ]), 'inputs'));
    const cl = (data.command_line || []).map(a => /[\s"'$\\]/.test(a) || a === '' ? "'" + a.replace(/'/g, "'\\''") + "'" : a).join(' ');
    s.appendChild(el('p', {}, ['To repeat the run (into a new folder of its own): ', el('code', {cls: 'cmd', text: cl})]));
    if (run.run_time_utc) s.appendChild(el('p', {id: 'run-time', text: 'Run at ' + run.run_time_utc + ' (UTC) by gyracal ' + (data.tool_version || '?') + '.'}));
    const digests = run.inputs || [];
    if (digests.length) {
      s.appendChild(el('h3', {text: 'Input checksums'}));
      s.appendChild(table(['input', 'file', 'bytes', 'SHA-256'], digests.map(f => [
        el('span', {text: f.role}), el('code', {text: f.path}), el('span', {text: f.bytes === null ? '—' : String(f.bytes)}),
        el('code', {cls: 'sha256', text: f.sha256 || ('not read: ' + (f.error || '?'))})
      ]), 'checksums'));
    }
    const settings = data.settings || {};
    s.appendChild(table(['setting', 'value'], Object.keys(settings).map(k => [
      el('span', {text: k}), el('code', {text: typeof settings[k] === 'string' ? settings[k] : JSON.stringify(settings[k])})
    ]), 'settings'));
    const written = run.files_written || [];
    if (written.length) {
      s.appendChild(el('h3', {text: 'Files the run wrote'}));
      s.appendChild(el('ul', {cls: 'written'}, written.map(f => el('li', {}, [el('code', {text: f})]))));
    }
  }

  function footer() {
    root.appendChild(el('footer', {}, [
      'gyracal library ', el('span', {id: 'library-version', text: data.library_version || '?'}),
      ', tool ', data.tool_version || '?', '. Plots drawn with uPlot; the report needs no network.'
    ]));
  }

  try {
    header();
    matrices();
    checks();
    budget();
    warnings();
    plotsSection();
    inputs();
    footer();
  } catch (e) {
    root.appendChild(el('p', {cls: 'verdict bad', text: 'The report could not be drawn: ' + e.message}));
    throw e;
  }

  // Plots follow the window's width, and fit the page when printed.
  function resizeAll(width) {
    for (const p of plots) p.plot.setSize({width: width || plotWidth(p.plot.root.parentNode), height: p.plot.height});
  }
  let pending;
  window.addEventListener('resize', () => { clearTimeout(pending); pending = setTimeout(() => resizeAll(), 100); });
  window.addEventListener('beforeprint', () => resizeAll(PRINT_WIDTH));
  window.addEventListener('afterprint', () => resizeAll());
  if (window.matchMedia) {
    const print = window.matchMedia('print');
    if (print.addEventListener) print.addEventListener('change', e => resizeAll(e.matches ? PRINT_WIDTH : undefined));
  }

  // For tests and the curious: the plots and where a point is drawn on the page.
  window.gyracalReport = {
    plots: plots.map(p => p.id),
    series: id => plots.find(p => p.id === id).plot.data.length - 1,
    points: id => {
      const u = plots.find(p => p.id === id).plot;
      let n = 0;
      for (let s = 1; s < u.data.length; ++s) n += u.data[s].filter(v => v !== null && v !== undefined).length;
      return n;
    },
    // Page coordinates of the first drawn point of the first point series.
    firstPoint: id => {
      const u = plots.find(p => p.id === id).plot;
      for (let s = 1; s < u.data.length; ++s) {
        if (u.series[s].noTip) continue;
        for (let i = 0; i < u.data[0].length; ++i) {
          const y = u.data[s][i];
          if (y === null || y === undefined) continue;
          const box = u.over.getBoundingClientRect();
          return {x: box.left + u.valToPos(u.data[0][i], 'x'), y: box.top + u.valToPos(y, u.series[s].scale)};
        }
      }
      return null;
    }
  };
})();
