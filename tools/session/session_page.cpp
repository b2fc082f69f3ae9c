/*
 * Builds the live page of a session as one HTML string. The three constants are cut in the middle
 * of elements: kHead ends inside an open style element, kBody closes it and ends inside an open
 * script element, and kScript closes that before its own script starts. The chart library's style
 * and code go into these two gaps, so the order of the pieces in SessionPage is fixed. In the
 * browser the script fetches `state`, draws what it gets, and asks again until the session is
 * finished or a request fails.
 */
#include "session/session_page.h"

namespace gyracal::cli::session {

namespace {

// The content policy refuses what it does not list, so a script, style sheet or font from another
// address would not load; this is why the chart library is placed inside the page. connect-src
// 'self' is what lets the script fetch `state`. The no-referrer rule keeps the page's address,
// which carries the token, out of the Referer header.
const char* const kHead = R"page(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; connect-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:">
<meta name="referrer" content="no-referrer">
<title>gyracal session</title>
<style>
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.3em; }
#verdict { font-weight: bold; font-size: 1.1em; }
#verdict.usable { color: #1a7f37; } #verdict.unusable { color: #b42318; }
#advice { margin: 0.6em 0; font-size: 1.1em; }
#stop { display: none; padding: 0.6em; background: #dff5e1; border: 1px solid #1a7f37; font-weight: bold; }
#stop.shown { display: block; }
.charts { display: flex; flex-wrap: wrap; gap: 2em; }
.figures td { padding: 0 1em 0 0; }
#status { color: #666; font-size: 0.9em; }
</style>
<style>)page";

// The ids are what kScript looks up. A renamed id makes draw throw, and the catch in poll then
// shows that the session is no longer served and ends the polling. The texts given here stay until
// the first update arrives.
const char* const kBody = R"page(</style></head><body>
<h1>gyracal session</h1>
<div id="status">waiting for the first plane</div>
<div id="verdict"></div>
<div id="advice"></div>
<div id="stop"></div>
<table class="figures"><tr><td>planes</td><td id="planes">0</td></tr>
<tr><td>U translation</td><td id="u-mm">-</td></tr><tr><td>U rotation</td><td id="u-deg">-</td></tr>
<tr><td>rank</td><td id="rank">-</td></tr><tr><td>weakest</td><td id="weakest">-</td></tr></table>
<div class="charts"><div><h2>U against the planes (mm)</h2><div id="u-chart"></div></div>
<div><h2>Residuals by plane (RMS, mm)</h2><div id="residual-chart"></div></div></div>
<script>)page";

const char* const kScript = R"page(</script><script>
'use strict';
(function () {
  const token = new URLSearchParams(window.location.search).get('token') || '';
  const state = {updates: 0, advice: '', finished: false, charts: 0};
  window.gyracalSession = state;
  let uChart = null, residualChart = null, shown = -1;
  const fmt = v => (v === null || v === undefined) ? 'unbounded' : Number(v).toPrecision(3);
  function text(id, value) { document.getElementById(id).textContent = value; }
  function chart(old, element, options, data) {
    if (old) old.destroy();
    return new uPlot(Object.assign({width: 480, height: 260}, options), data, element);
  }
  function draw(s) {
    const list = s.updates;
    state.updates = list.length;
    state.finished = s.finished;
    if (s.message) text('status', s.message);
    if (list.length === 0 || list.length === shown) return;
    shown = list.length;
    const last = list[list.length - 1];
    text('status', 'update ' + last.number + ': ' + last.planes + ' planes, ' + last.samples + ' samples' + (s.finished ? ' (session ended)' : ''));
    const verdict = document.getElementById('verdict');
    verdict.textContent = last.recommendation.verdict;
    verdict.className = last.recommendation.usable ? 'usable' : 'unusable';
    text('advice', last.advice + (last.target_reached || last.ahead_mm === null ? '' : ' (predicted U ' + fmt(last.ahead_mm) + ' mm)'));
    state.advice = last.advice;
    const stop = document.getElementById('stop');
    if (last.target_reached) { stop.textContent = 'Target reached: stop measuring.'; stop.className = 'shown'; }
    else { stop.textContent = ''; stop.className = ''; }
    text('planes', String(last.planes));
    text('u-mm', fmt(last.u_mm) + ' mm');
    text('u-deg', fmt(last.u_deg) + ' deg');
    text('rank', last.rank + ' of ' + last.parameters);
    text('weakest', last.weakest || '-');
    const x = list.map(u => u.planes), measured = list.map(u => u.u_mm), ahead = list.map(() => null);
    if (last.ahead_mm !== null && !last.target_reached) {
      ahead[ahead.length - 1] = last.u_mm;
      x.push(last.planes + 1); measured.push(null); ahead.push(last.ahead_mm);
    }
    const series = [{label: 'planes'}, {label: 'U (mm)', stroke: '#1f6feb', width: 2, points: {show: true}},
                    {label: 'next best plane, predicted', stroke: '#bf8700', dash: [6, 4], width: 2, points: {show: true}}];
    if (s.target.u_mm !== null) {
      series.push({label: 'target', stroke: '#1a7f37', width: 1});
      uChart = chart(uChart, document.getElementById('u-chart'), {series: series, scales: {x: {time: false}, y: {distr: 3}}}, [x, measured, ahead, x.map(() => s.target.u_mm)]);
    } else {
      uChart = chart(uChart, document.getElementById('u-chart'), {series: series, scales: {x: {time: false}, y: {distr: 3}}}, [x, measured, ahead]);
    }
    const planes = last.residuals.map(r => r.plane), rms = last.residuals.map(r => r.rms_mm);
    residualChart = chart(residualChart, document.getElementById('residual-chart'),
      {series: [{label: 'plane'}, {label: 'RMS (mm)', stroke: '#8250df', width: 0, points: {show: true, size: 8}}], scales: {x: {time: false}}},
      [planes, rms]);
    state.charts = 2;
  }
  function poll() {
    fetch('state?token=' + encodeURIComponent(token), {cache: 'no-store'})
      .then(r => { if (!r.ok) throw new Error('state: ' + r.status); return r.json(); })
      .then(s => { draw(s); if (!s.finished) setTimeout(poll, 300); })
      .catch(() => { text('status', 'the session is no longer served'); });
  }
  poll();
})();
</script></body></html>
)page";

}  // namespace

// Both arguments go in as they are, without escaping. A closing style tag within chartStyle, or a
// closing script tag within chartScript, would end its element early and spill the rest into the
// page.
std::string SessionPage(const std::string& chartScript, const std::string& chartStyle) {
    return std::string(kHead) + chartStyle + kBody + chartScript + kScript;
}

}  // namespace gyracal::cli::session
