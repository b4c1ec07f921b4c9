/*
 * Builds the three parts of the live page: HTML with the present reading already filled in, the
 * script that keeps it current, and the style. Names tie them together: the script finds elements
 * by the ids in the HTML and takes its language and some texts from the root element's attributes,
 * and the style selects by ids and classes that the other two set. A name changed in one part must
 * change in the others. The script also relies on the field names in the JSON of /api/events and
 * /api/history.
 */
#include "service/web_assets.h"

#include <QLocale>

#include "service/web_site.h"

namespace co2 {

namespace {

// Both tables below fill the members by position, so a member added or moved here must be added or
// moved in each of them.
struct PageTexts {
    const char* lang;
    const char* title;
    const char* temperature;
    const char* humidity;
    const char* time;
    const char* sensor;
    // Matched by index with WebSpans: PageHtml reads a label for each entry there, so a fifth span
    // needs a fifth label in both languages, or the read runs past the array.
    const char* spanLabels[4];
    const char* offline;
    const char* noHistory;
};

constexpr PageTexts English{"en",
                            "CO2 monitor",
                            "Temperature",
                            "Humidity",
                            "Time",
                            "Sensor",
                            {"1 h", "6 h", "24 h", "7 days"},
                            "Connection lost; trying again",
                            "No readings in this span yet"};
constexpr PageTexts Japanese{"ja",
                             "CO2モニター",
                             "温度",
                             "湿度",
                             "時刻",
                             "センサー",
                             {"1時間", "6時間", "24時間", "7日"},
                             "接続が切れました。再接続しています",
                             "この期間の記録はまだありません"};

// Decodes and escapes in one step, so the result goes into the page as it is; a second HtmlEscaped
// would turn an "&amp;" into "&amp;amp;".
QString text(const char* utf8)
{
    return HtmlEscaped(QString::fromUtf8(utf8));
}

}  // namespace

QByteArray PageHtml(PageLanguage language, const WebReading& r)
{
    const PageTexts& t = language == PageLanguage::Japanese ? Japanese : English;
    const QString unit = r.celsius ? QStringLiteral("°C") : QStringLiteral("°F");
    // The template's data-waiting attribute holds the same words, which the script writes when an
    // event has no reading to show; change both together.
    const QString co2 = r.waiting || !r.co2Ppm ? QStringLiteral("Waiting...") : QString::number(*r.co2Ppm);
    // One decimal, as the script's toFixed(1) gives, so the figure keeps its form when the first
    // event replaces it.
    const QString temperature = r.temperature ? QString::number(*r.temperature, 'f', 1) + QLatin1Char(' ') + unit
                                              : QStringLiteral("--");
    // Without a humidity the row is only hidden, not left out: the script looks it up by id at
    // each event and shows it once a value comes.
    const QString humidity = r.humidityPercent ? QString::number(*r.humidityPercent, 'f', 1) + QStringLiteral(" %")
                                               : QString();
    QString spans;
    // The third button, the 24 h one, starts pressed because the script starts with the span '24h'
    // and loads it without touching the buttons. Another default has to be set in both places.
    for (std::size_t i = 0; i < WebSpans.size(); ++i)
        spans += QStringLiteral("<button type=\"button\" data-span=\"%1\"%2>%3</button>")
                     .arg(QLatin1String(WebSpans[i].name),
                          i == 2 ? QStringLiteral(" aria-pressed=\"true\"") : QStringLiteral(" aria-pressed=\"false\""),
                          text(t.spanLabels[i]));
    // The markers %1 to %9 are filled by the first arg call below and %10 to %18 by the second.
    // The numbers must stay without gaps, since arg gives its values to the lowest markers it
    // finds, in order.
    QString page = QStringLiteral(R"HTML(<!DOCTYPE html>
<html lang="%1" data-waiting="Waiting..." data-offline="%2" data-no-history="%3">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>%4</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<main>
<section id="now" class="band-%5%6" aria-live="polite">
<div id="reading"><span id="co2">%7</span><span id="co2-unit">ppm</span></div>
<dl id="details">
<div><dt>%8</dt><dd id="temperature">%9</dd></div>
<div id="humidity-row"%10><dt>%11</dt><dd id="humidity">%12</dd></div>
<div><dt>%13</dt><dd id="time">%14</dd></div>
<div><dt>%15</dt><dd id="sensor">%16</dd></div>
</dl>
<p id="offline" hidden>%17</p>
</section>
<section id="history">
<div id="spans" role="group">%18</div>
<svg id="chart" role="img" aria-label="CO2 (ppm)" xmlns="http://www.w3.org/2000/svg"></svg>
</section>
</main>
</body>
</html>
)HTML");
    // The name ends up in a class such as "band-level2", which the script replaces by the pattern
    // band-\w+. A hyphen in a name would break that: of "band-level-2" the "-2" would stay behind.
    const char* band = r.band == AlarmBand::AboveLevel2   ? "level2"
                       : r.band == AlarmBand::AboveLevel1 ? "level1"
                                                          : "fine";
    // QString::arg takes at most nine at once.
    page = page.arg(QLatin1String(t.lang), text(t.offline), text(t.noHistory), text(t.title), QLatin1String(band),
                    r.waiting ? QStringLiteral(" waiting") : QString(), HtmlEscaped(co2), text(t.temperature),
                    HtmlEscaped(temperature));
    // This pass scans what the first one put in, so a text there with "%12" in it would be taken
    // for a marker. The sensor's name, which is not fixed here, therefore belongs in this last
    // pass, whose own values are not scanned again.
    page = page.arg(r.humidityPercent ? QString() : QStringLiteral(" hidden"), text(t.humidity), HtmlEscaped(humidity),
                    text(t.time), HtmlEscaped(r.timeMsecs ? r.timeText : QStringLiteral("--")), text(t.sensor),
                    HtmlEscaped(r.sensor), text(t.offline), spans);
    return page.toUtf8();
}

// Opening the event stream loads the history, and each event goes through show(), which updates
// the reading and, once a history is there, adds a point to the chart. Only a point later than the
// last one is added, so an event that repeats a reading does not double it. The window then
// slides: "to" moves up to the new time and "from" stays lengthMs behind. Points older than "from"
// are left off the line but still count for the chart's height until the next load, at most a
// minute later if it succeeds, replaces the list.
QByteArray PageScript()
{
    // The chart's top is the highest need rounded up to 200: with level2 at 1200 and readings up
    // to 1500, the peak is 1575, the top 1600 and the grid step 400. Time lines fall on round
    // local hours: at UTC+9 the offset is -9 h, so 4 h steps land on 0:00, 4:00 and so on by the
    // local clock. loadHistory drops a response if another span was chosen before it came, so a
    // slow answer does not replace the newer choice. inkOn weighs the colour's brightness: #ffff00
    // gives about 226, above 140, and so black text.
    return QByteArrayLiteral(R"JS('use strict';
(() => {
  const root = document.documentElement;
  const lang = root.lang;
  const $ = (id) => document.getElementById(id);
  const SVG = 'http://www.w3.org/2000/svg';
  let current = null;   // the last reading
  let history = null;   // the chart's readings
  let span = '24h';

  // Black or white, whichever reads better on the band's colour.
  function inkOn(color) {
    const n = parseInt(color.slice(1), 16);
    const lum = 0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255);
    return lum > 140 ? '#000000' : '#ffffff';
  }

  function timeText(ms) {
    return new Date(ms).toLocaleString(lang, {hour: '2-digit', minute: '2-digit', second: '2-digit',
                                              month: 'short', day: 'numeric'});
  }

  function show(r) {
    current = r;
    const now = $('now');
    now.classList.toggle('waiting', r.waiting || r.co2 === null);
    now.className = now.className.replace(/band-\w+/, 'band-' + r.band);
    if (r.waiting || r.co2 === null) {
      $('co2').textContent = root.dataset.waiting;
      now.style.backgroundColor = '';
      now.style.color = '';
    } else {
      $('co2').textContent = String(r.co2);
      now.style.backgroundColor = r.color;
      now.style.color = inkOn(r.color);
    }
    $('temperature').textContent = r.temperature === null ? '--' : r.temperature.toFixed(1) + ' ' + r.temperatureUnit;
    $('humidity-row').hidden = r.humidity === null;
    if (r.humidity !== null) $('humidity').textContent = r.humidity.toFixed(1) + ' ' + r.humidityUnit;
    $('time').textContent = r.timeMs === null ? '--' : timeText(r.timeMs);
    $('sensor').textContent = r.sensor;
    if (history && !r.waiting && r.co2 !== null && r.timeMs !== null) {
      const last = history.co2[history.co2.length - 1];
      if (!last || last[0] < r.timeMs) {
        history.co2.push([r.timeMs, r.co2]);
        if (r.temperature !== null) history.temperature.push([r.timeMs, r.temperature]);
        history.to = Math.max(history.to, r.timeMs);
        history.from = history.to - (history.lengthMs || 0);
        draw();
      }
    }
  }

  function el(name, attrs, parent) {
    const e = document.createElementNS(SVG, name);
    for (const k in attrs) e.setAttribute(k, attrs[k]);
    parent.appendChild(e);
    return e;
  }

  const STEPS = {'1h': 600e3, '6h': 3600e3, '24h': 4 * 3600e3, '7d': 86400e3};

  function draw() {
    const svg = $('chart');
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    if (!history) return;
    const W = Math.max(200, svg.clientWidth || 600), H = Math.max(150, svg.clientHeight || 300);
    svg.setAttribute('viewBox', '0 0 ' + W + ' ' + H);
    const left = 44, right = 10, top = 10, bottom = 24;
    const pw = W - left - right, ph = H - top - bottom;
    const b = history.bands;
    let peak = b.level2 * 1.25;
    for (const p of history.co2) peak = Math.max(peak, p[1] * 1.05);
    const yTop = Math.ceil(peak / 200) * 200;
    const from = history.from, to = history.to;
    const x = (t) => left + (t - from) / Math.max(1, to - from) * pw;
    const y = (v) => top + ph - Math.min(Math.max(v, 0), yTop) / yTop * ph;
    // The lamp's bands, as the window's chart shows them.
    const limits = [[0, b.level1], [b.level1, b.level2], [b.level2, yTop]];
    limits.forEach((l, i) => {
      if (l[1] > l[0])
        el('rect', {x: left, y: y(l[1]), width: pw, height: y(l[0]) - y(l[1]), fill: b.colors[i],
                    'fill-opacity': 0.28, class: 'band band' + i}, svg);
    });
    const grid = Math.max(200, Math.round(yTop / 5 / 200) * 200);
    for (let v = 0; v <= yTop; v += grid) {
      el('line', {x1: left, x2: left + pw, y1: y(v), y2: y(v), class: 'grid'}, svg);
      el('text', {x: left - 4, y: y(v) + 4, 'text-anchor': 'end', class: 'axis'}, svg).textContent = String(v);
    }
    const step = STEPS[history.span] || 3600e3;
    const offset = new Date(to).getTimezoneOffset() * 60e3;
    for (let t = Math.ceil((from - offset) / step) * step + offset; t <= to; t += step) {
      el('line', {x1: x(t), x2: x(t), y1: top, y2: top + ph, class: 'grid'}, svg);
      const d = new Date(t);
      const label = history.span === '7d' ? d.toLocaleDateString(lang, {month: 'numeric', day: 'numeric'})
                                          : d.toLocaleTimeString(lang, {hour: '2-digit', minute: '2-digit'});
      // A label at either end stays inside the chart.
      const anchor = x(t) > left + pw - 24 ? 'end' : x(t) < left + 24 ? 'start' : 'middle';
      el('text', {x: x(t), y: H - 6, 'text-anchor': anchor, class: 'axis'}, svg).textContent = label;
    }
    if (history.co2.length === 0) {
      el('text', {x: left + pw / 2, y: top + ph / 2, 'text-anchor': 'middle', class: 'empty'}, svg).textContent =
          root.dataset.noHistory;
      return;
    }
    const pts = history.co2.filter((p) => p[0] >= from).map((p) => x(p[0]).toFixed(1) + ',' + y(p[1]).toFixed(1));
    el('polyline', {points: pts.join(' '), class: 'co2line', fill: 'none'}, svg);
  }

  async function loadHistory() {
    const asked = span;
    try {
      const answer = await fetch('/api/history?span=' + encodeURIComponent(asked), {cache: 'no-store'});
      if (!answer.ok || asked !== span) return;
      const h = await answer.json();
      h.lengthMs = h.to - h.from;
      history = h;
      draw();
    } catch (e) { /* the stream's return loads it again */ }
  }

  function choose(name) {
    span = name;
    for (const b of document.querySelectorAll('#spans button'))
      b.setAttribute('aria-pressed', b.dataset.span === name ? 'true' : 'false');
    loadHistory();
  }

  // The event stream: the browser comes back by itself after a break (the
  // service restarting); a refusal (too many pages open) is tried again later.
  let source = null;
  function listen() {
    source = new EventSource('/api/events');
    source.onopen = () => { $('offline').hidden = true; loadHistory(); };
    source.onmessage = (e) => { try { show(JSON.parse(e.data)); } catch (err) { /* a broken event is skipped */ } };
    source.onerror = () => {
      $('offline').hidden = false;
      if (source.readyState === EventSource.CLOSED) setTimeout(listen, 10000);
    };
  }

  document.addEventListener('DOMContentLoaded', () => {
    for (const b of document.querySelectorAll('#spans button'))
      b.addEventListener('click', () => choose(b.dataset.span));
    window.addEventListener('resize', draw);
    setInterval(loadHistory, 60000);
    listen();
  });
})();
)JS");
}

// The bands have no colours here: the script sets the card's from the event and the chart's from
// the history. While waiting it clears the card's inline colours, and the section rule's --card
// shows again.
QByteArray PageStyle()
{
    // The offline line and the humidity row are hidden by the hidden attribute, which a display
    // rule here would override; give neither one. The chart's size is read back by the script for
    // its viewBox, so that one unit is one pixel and the 12px labels keep their size, unless the
    // chart is smaller than 200 by 150.
    return QByteArrayLiteral(
        R"CSS(:root { color-scheme: light dark; --bg: #f4f5f7; --fg: #15171a; --card: #ffffff; --muted: #5b6068;
        --grid: rgba(0,0,0,.12); --line: #1f4fa8; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #121417; --fg: #e8eaed; --card: #1d2024; --muted: #a0a6ae; --grid: rgba(255,255,255,.14); --line: #8ab4f8; }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg); font-family: "Liberation Sans", "Noto Sans CJK JP", sans-serif; }
main { display: grid; grid-template-columns: minmax(0, 2fr) minmax(0, 3fr); gap: 16px; padding: 16px; max-width: 1400px; margin: 0 auto; }
section { background: var(--card); border-radius: 12px; padding: 16px; min-width: 0; }
#now { display: flex; flex-direction: column; justify-content: center; transition: background-color .3s; }
#reading { display: flex; align-items: baseline; justify-content: center; gap: .3em; flex-wrap: wrap; }
#co2 { font-size: clamp(64px, 14vw, 180px); font-weight: bold; line-height: 1; font-variant-numeric: tabular-nums; }
#co2-unit { font-size: clamp(20px, 3vw, 36px); }
#now.waiting #co2 { font-size: clamp(32px, 6vw, 72px); }
#now.waiting #co2-unit { display: none; }
#details { display: grid; grid-template-columns: repeat(auto-fit, minmax(140px, 1fr)); gap: 8px 16px; margin: 16px 0 0; }
#details div { min-width: 0; }
dt { font-size: 14px; opacity: .75; }
dd { margin: 0; font-size: 22px; overflow-wrap: anywhere; }
#offline { margin: 12px 0 0; font-size: 14px; }
#history { display: flex; flex-direction: column; }
#spans { display: flex; gap: 6px; flex-wrap: wrap; margin-bottom: 8px; }
#spans button { font: inherit; font-size: 15px; padding: 6px 12px; border-radius: 8px; border: 1px solid var(--grid);
               background: transparent; color: var(--fg); cursor: pointer; }
#spans button[aria-pressed="true"] { background: var(--line); color: var(--card); border-color: var(--line); }
#chart { width: 100%; height: 340px; flex: 1 1 auto; }
#chart .grid { stroke: var(--grid); stroke-width: 1; }
#chart .axis, #chart .empty { fill: var(--muted); font-size: 12px; }
#chart .co2line { stroke: var(--line); stroke-width: 2; stroke-linejoin: round; }
@media (max-width: 760px) {
  main { grid-template-columns: 1fr; padding: 8px; gap: 8px; }
  #chart { height: 240px; }
}
)CSS");
}

}  // namespace co2
