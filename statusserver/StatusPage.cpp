/*
 * Keeps the phone page as one constant string and hands out a view of it; the moving parts run in
 * the browser. There refresh() fetches "/status.json" and passes the parsed document to render(),
 * which builds all nodes in a detached fragment and swaps them into main at the end. A failed
 * fetch or a throw while building therefore leaves the previous content standing, dimmed by the
 * offline class, which comes off after the next successful render. Each refresh() ends by setting
 * the timer for the next one, 2 seconds ahead while the page is visible and 15 while it is hidden.
 */
#include "statusserver/StatusPage.h"

namespace StatusPage {
namespace {

// The PAGE delimiter is needed because the script itself contains a parenthesis followed by a
// quote, which would end a plain raw string; the text must not contain the closing sequence with
// PAGE. Backslashes reach the browser untouched, so the regular expression in spaced() is written
// as in JavaScript. Texts go through el() and textContent, so a file called "<b>.mkv" shows those
// characters and creates no element. bar() clamps numbers, 1.2 giving a full bar, and shows the
// sliding one when the fraction is missing. refresh() clears the timer at both ends, so
// overlapping calls leave one timer pending.
constexpr std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-title" content="Quorrin">
<meta name="apple-mobile-web-app-status-bar-style" content="default">
<meta name="theme-color" content="#f2f2f7" media="(prefers-color-scheme: light)">
<meta name="theme-color" content="#000000" media="(prefers-color-scheme: dark)">
<link rel="apple-touch-icon" href="/apple-touch-icon.png">
<link rel="icon" type="image/png" href="/apple-touch-icon.png">
<title>Quorrin</title>
<style>
:root {
  color-scheme: light dark;
  --bg: #f2f2f7; --card: #ffffff; --text: #1c1c1e; --muted: #6e6e73; --line: #e5e5ea;
  --track: #e5e5ea; --accent: #007aff; --green: #248a3d; --green-fill: #34c759;
  --orange: #c93400; --orange-fill: #ff9500; --red: #d70015; --purple: #8944ab;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #000000; --card: #1c1c1e; --text: #f5f5f7; --muted: #98989d; --line: #38383a;
    --track: #3a3a3c; --accent: #0a84ff; --green: #30d158; --green-fill: #30d158;
    --orange: #ff9f0a; --orange-fill: #ff9f0a; --red: #ff453a; --purple: #bf5af2;
  }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0;
  padding: max(16px, env(safe-area-inset-top)) max(16px, env(safe-area-inset-right))
           max(24px, env(safe-area-inset-bottom)) max(16px, env(safe-area-inset-left));
  background: var(--bg); color: var(--text);
  font: 16px/1.35 -apple-system, system-ui, "Segoe UI", Roboto, "Noto Sans", "DejaVu Sans", sans-serif;
}
main { max-width: 640px; margin: 0 auto; transition: opacity 0.3s; }
body.offline main { opacity: 0.45; }
.num { font-family: ui-rounded, -apple-system, system-ui, sans-serif; font-variant-numeric: tabular-nums; }
#offline {
  display: none; max-width: 640px; margin: 0 auto 12px; padding: 12px 14px; border-radius: 12px;
  font-size: 14px; color: var(--orange);
  background: linear-gradient(color-mix(in srgb, var(--orange-fill) 16%, transparent),
                              color-mix(in srgb, var(--orange-fill) 16%, transparent)), var(--card);
}
body.offline #offline { display: block; }
header { display: flex; gap: 12px; margin: 4px 2px 16px; align-items: flex-start; }
header .left { flex: 1; min-width: 0; }
.app { font-size: 13px; font-weight: 600; color: var(--muted); text-transform: uppercase; letter-spacing: 0.04em; }
h1 { font-size: 26px; font-weight: 700; line-height: 1.15; margin: 0; overflow-wrap: anywhere; word-break: break-word; }
.where { font-size: 14px; color: var(--muted); margin-top: 3px; }
.pill {
  margin-top: 18px; font-size: 13px; font-weight: 600; padding: 5px 10px; border-radius: 999px;
  color: var(--tone); background: color-mix(in srgb, var(--tone) 14%, transparent);
  display: inline-flex; align-items: center; gap: 6px; white-space: nowrap;
}
.dot { width: 7px; height: 7px; border-radius: 50%; background: currentColor; flex: none; }
.dot.live { animation: pulse 1.6s infinite; }
@keyframes pulse { 50% { opacity: 0.25; } }
.card { background: var(--card); border-radius: 14px; padding: 14px 16px; margin-bottom: 12px; }
.prow { display: flex; align-items: baseline; gap: 12px; }
.pct { font-size: 44px; font-weight: 600; line-height: 1; }
.ptext { flex: 1; text-align: right; font-size: 15px; color: var(--muted); }
.bar { height: 10px; border-radius: 5px; background: var(--track); margin-top: 12px; overflow: hidden; position: relative; }
.bar.small { height: 6px; border-radius: 3px; margin-top: 7px; }
.fill { height: 100%; border-radius: inherit; background: var(--fill, var(--accent)); }
.bar.busy .fill { width: 40%; position: absolute; animation: slide 1.4s ease-in-out infinite; }
@keyframes slide { from { transform: translateX(-100%); } to { transform: translateX(250%); } }
.note { font-size: 14px; color: var(--muted); margin-top: 10px; }
.tiles { display: grid; grid-template-columns: repeat(2, 1fr); gap: 12px; margin-bottom: 12px; }
@media (min-width: 560px) { .tiles { grid-template-columns: repeat(4, 1fr); } }
.tile { background: var(--card); border-radius: 14px; padding: 12px; display: flex; flex-direction: column; gap: 8px; }
.icon {
  width: 34px; height: 34px; border-radius: 8px; color: var(--accent);
  background: color-mix(in srgb, var(--accent) 13%, transparent);
  display: flex; align-items: center; justify-content: center;
}
.icon svg { width: 20px; height: 20px; fill: none; stroke: currentColor; stroke-width: 2;
            stroke-linecap: round; stroke-linejoin: round; }
.value { font-size: 22px; font-weight: 600; line-height: 1.15; }
.caption { font-size: 12px; color: var(--muted); }
h2 { font-size: 13px; font-weight: 600; color: var(--muted); text-transform: uppercase;
     letter-spacing: 0.04em; margin: 22px 4px 8px; }
.list { background: var(--card); border-radius: 14px; padding: 0 16px; margin-bottom: 12px; }
.row { padding: 12px 0; border-bottom: 1px solid var(--line); }
.row:last-child { border-bottom: none; }
.line { display: flex; gap: 12px; align-items: baseline; }
.name { flex: 1; min-width: 0; font-weight: 500; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.name.bold { font-weight: 700; }
.side { font-size: 14px; color: var(--muted); flex: none; white-space: nowrap; }
.meta { font-size: 13px; color: var(--muted); margin-top: 2px; display: flex; gap: 12px;
        white-space: nowrap; overflow: hidden; }
.meta .grow { flex: 1; min-width: 0; overflow: hidden; text-overflow: ellipsis; }
.green { color: var(--green); }
.red { color: var(--red); }
.empty { text-align: center; color: var(--muted); padding: 28px 16px; }
footer { text-align: center; font-size: 12px; color: var(--muted); margin-top: 18px; }
</style>
</head>
<body>
<div id="offline">Keine Verbindung zum Computer. Läuft Quorrin noch, und ist das Handy im selben WLAN?</div>
<main id="main"><div class="empty">Lade …</div></main>
<script>
"use strict";
const ICONS = {
  drive: [["rect", {x: 3, y: 6, width: 18, height: 12, rx: 3}], ["path", {d: "M7 14h5"}],
          ["circle", {cx: 17, cy: 14, r: 1, fill: "currentColor"}]],
  compress: [["path", {d: "M4 20l6-6M10 14H5.5M10 14v4.5"}], ["path", {d: "M20 4l-6 6M14 10h4.5M14 10V5.5"}]],
  save: [["circle", {cx: 12, cy: 12, r: 9}], ["path", {d: "M12 7v9M8 12.5l4 4 4-4"}]],
  clock: [["circle", {cx: 12, cy: 12, r: 9}], ["path", {d: "M12 7v5l3.5 2"}]]
};
const STATES = {
  converting: {tone: "--accent", live: true}, paused: {tone: "--orange", live: false},
  finished: {tone: "--green", live: false}, stopped: {tone: "--orange", live: false},
  scanning: {tone: "--purple", live: true}, sampling: {tone: "--purple", live: true},
  probeClip: {tone: "--purple", live: true}, idle: {tone: "--muted", live: false}
};
let timer = null;

// A number and its unit never part at a line break.
function spaced(text) {
  return String(text).replace(/(\d) (%|GB|MB|KB|fps|(?:h|min|s)(?![\p{L}\p{N}]))/gu, "$1\u00a0$2");
}
function percent(p) { return Math.round(p * 100) + " %"; }
function has(value) { return value !== undefined && value !== null; }

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (has(text)) node.textContent = spaced(text);
  return node;
}
function icon(name) {
  const box = el("div", "icon");
  const parts = Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name] : null;
  if (!parts) return box;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("viewBox", "0 0 24 24");
  for (const [tag, attributes] of parts) {
    const shape = document.createElementNS(ns, tag);
    for (const [key, value] of Object.entries(attributes)) shape.setAttribute(key, String(value));
    svg.appendChild(shape);
  }
  box.appendChild(svg);
  return box;
}
function bar(fraction, fill, small) {
  const track = el("div", small ? "bar small" : "bar");
  const inner = el("div", "fill");
  if (fill) inner.style.setProperty("--fill", "var(" + fill + ")");
  if (typeof fraction === "number" && isFinite(fraction)) {
    inner.style.width = Math.min(Math.max(fraction, 0), 1) * 100 + "%";
  } else {
    track.classList.add("busy");
  }
  track.appendChild(inner);
  return track;
}
function section(title, rows) {
  const box = document.createDocumentFragment();
  box.appendChild(el("h2", null, title));
  const list = el("div", "list");
  for (const row of rows) list.appendChild(row);
  box.appendChild(list);
  return box;
}

function render(s) {
  if (!s || typeof s !== "object") throw new Error("kein Dokument");
  for (const key of ["tiles", "jobs", "folders", "recent"]) {
    if (!Array.isArray(s[key])) throw new Error("unvollständig");
  }
  const state = Object.prototype.hasOwnProperty.call(STATES, s.state) ? s.state : "idle";
  const look = STATES[state];
  const fill = state === "paused" || state === "stopped" ? "--orange-fill"
             : state === "finished" ? "--green-fill" : null;
  const hasFolder = typeof s.folder === "string" && s.folder !== "";
  const content = document.createDocumentFragment();

  const header = el("header");
  const left = el("div", "left");
  left.appendChild(el("div", "app", "Quorrin"));
  left.appendChild(el("h1", null, hasFolder ? s.folder : "Kein Ordner geöffnet"));
  if (has(s.location)) left.appendChild(el("div", "where", s.location));
  header.appendChild(left);
  const pill = el("div", "pill");
  pill.style.setProperty("--tone", "var(" + look.tone + ")");
  pill.appendChild(el("span", look.live ? "dot live" : "dot"));
  pill.appendChild(el("span", null, has(s.headline) ? s.headline : ""));
  header.appendChild(pill);
  content.appendChild(header);

  if (typeof s.progress === "number") {
    const card = el("div", "card");
    const line = el("div", "prow");
    line.appendChild(el("div", "pct num", percent(s.progress)));
    line.appendChild(el("div", "ptext num", has(s.progressText) ? s.progressText : ""));
    card.appendChild(line);
    card.appendChild(bar(s.progress, fill, false));
    if (has(s.note)) card.appendChild(el("div", "note", s.note));
    content.appendChild(card);
  }

  if (s.tiles.length > 0) {
    const grid = el("div", "tiles");
    for (const t of s.tiles) {
      const tile = el("div", "tile");
      tile.appendChild(icon(t.icon));
      const text = el("div");
      text.appendChild(el("div", t.tone === "green" ? "value num green" : "value num", t.value));
      text.appendChild(el("div", "caption", t.caption));
      tile.appendChild(text);
      grid.appendChild(tile);
    }
    content.appendChild(grid);
  }

  if (s.jobs.length > 0) {
    content.appendChild(section("Gerade in Arbeit", s.jobs.map(job => {
      const row = el("div", "row");
      row.appendChild(el("div", "name", job.name));
      const meta = el("div", "meta");
      meta.appendChild(el("span", "grow", job.folder));
      meta.appendChild(el("span", "num", job.text));
      row.appendChild(meta);
      row.appendChild(bar(job.progress, job.state === "analyzing" ? "--purple" : fill, true));
      return row;
    })));
  }

  if (s.folders.length > 0) {
    content.appendChild(section("Ordner", s.folders.map(f => {
      const row = el("div", "row");
      const line = el("div", "line");
      const name = el("div", "name", f.name);
      line.appendChild(name);
      let side;
      if (f.state === "done") {
        side = el("div", "side green", "✓ fertig");
      } else if (f.state === "working") {
        side = el("div", "side num", f.processed + " von " + f.count);
        name.classList.add("bold");
      } else if (has(f.eta)) {
        side = el("div", "side num", f.eta);
      } else {
        side = el("div", "side num", f.count + (f.count === 1 ? " Datei" : " Dateien"));
      }
      line.appendChild(side);
      row.appendChild(line);
      if (f.state === "working") {
        row.appendChild(bar(f.progress, fill, true));
      } else if (has(f.eta)) {
        row.appendChild(el("div", "meta", "Geschätzte Fertigstellung"));
      }
      return row;
    })));
  }

  if (s.recent.length > 0) {
    content.appendChild(section("Zuletzt fertig", s.recent.map(r => {
      const row = el("div", "row");
      const line = el("div", "line");
      line.appendChild(el("div", "name", r.name));
      const tone = r.tone === "green" ? " green" : r.tone === "red" ? " red" : "";
      line.appendChild(el("div", "side num" + tone, r.text));
      row.appendChild(line);
      return row;
    })));
  }

  if (!hasFolder) {
    content.appendChild(el("div", "card empty",
      "Öffne in Quorrin auf dem Computer einen Ordner – dann erscheint hier der Fortschritt."));
  }

  const time = new Date().toLocaleTimeString("de-DE", {hour: "2-digit", minute: "2-digit", second: "2-digit"});
  const computer = typeof s.computer === "string" ? s.computer : "";
  content.appendChild(el("footer", null, "Stand " + time + (computer !== "" ? " · " + computer : "")));

  document.getElementById("main").replaceChildren(content);
  document.title = state === "converting" && typeof s.progress === "number"
    ? percent(s.progress) + " · Quorrin" : "Quorrin";
}

async function refresh() {
  clearTimeout(timer);
  const abort = new AbortController();
  const limit = setTimeout(() => abort.abort(), 5000);
  try {
    const answer = await fetch("/status.json", {cache: "no-store", signal: abort.signal});
    if (!answer.ok) throw new Error("HTTP " + answer.status);
    render(await answer.json());
    document.body.classList.remove("offline");
  } catch (error) {
    document.body.classList.add("offline");
  } finally {
    clearTimeout(limit);
    clearTimeout(timer);
    timer = setTimeout(refresh, document.hidden ? 15000 : 2000);
  }
}
window.addEventListener("pageshow", refresh);
document.addEventListener("visibilitychange", () => { if (!document.hidden) refresh(); });
</script>
</body>
</html>
)PAGE";

} // namespace

// The script depends on the document that StatusSnapshot::json() writes, so member names have to
// change on both sides together. "tiles", "jobs", "folders" and "recent" must be arrays, even when
// empty: render() throws otherwise, and the phone reports a lost connection although the server
// answered. Other members are more lenient. An unknown state is drawn as "idle", an unknown icon
// leaves an empty box, a missing progress hides the main card, and a missing or empty folder
// brings up the hint to open one. A new state or icon needs an entry in STATES or ICONS to get its
// own look.
std::string_view html() {
    // No copy is made: the view points into the string literal, which lives as long as the
    // program, so callers may keep it and read it from several threads at once. Its length is the
    // text without the terminating zero. The page carries no values from the model, which is why
    // the same bytes suit every request and the numbers arrive later through the script's own
    // fetch.
    return kPage;
}

} // namespace StatusPage
