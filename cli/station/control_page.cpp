#include "cli/station/control_page.h"

namespace aurelune::cli::station {

const std::string& controlPageHtml() {
    static const std::string page = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>TONALITH - Orvandel</title>
<style>
body { font: 13px "DejaVu Sans", sans-serif; background: #d4d0c8; margin: 8px; color: #000; }
fieldset { border: 1px solid #808080; margin: 4px; padding: 4px 8px; display: inline-block; vertical-align: top; }
legend { padding: 0 4px; }
.control { display: inline-block; margin: 2px 6px; text-align: center; vertical-align: top; }
.control input[type=range] { width: 140px; }
.row { display: block; margin: 4px 0; }
.row .control input[type=range] { width: 70px; }
.caption { color: #808080; }
.value { display: inline-block; min-width: 4.5em; font-family: monospace; }
.meter { display: inline-block; width: 120px; height: 9px; border: 1px solid #808080; background: #fff; margin: 1px 4px; vertical-align: middle; }
.meter > div { height: 100%; width: 0; background: #000080; }
.row .meter { width: 28px; }
#status { font-family: monospace; white-space: pre; }
#login-box { margin: 40px; }
.error { color: #a00000; }
</style>
</head>
<body>
<div id="login-box">
  <form id="login-form">
    <label>Control token <input id="password" type="password" autocomplete="current-password"></label>
    <button id="login" type="submit">Log in</button>
    <span id="login-error" class="error"></span>
  </form>
</div>
<div id="station" hidden>
  <div id="toolbar">
    <button id="slot-A" type="button">A</button>
    <button id="slot-B" type="button">B</button>
    <label><input id="bypass" type="checkbox"> BYPASS</label>
    <select id="preset-list"></select>
    <button id="preset-load" type="button">LOAD</button>
    <input id="preset-name" placeholder="preset name">
    <button id="preset-save" type="button">SAVE AS</button>
    <span id="message" class="error"></span>
  </div>
  <div id="groups"></div>
  <div id="status"></div>
</div>
<script>
"use strict";
let csrf = "";
let feed = null;
const pending = {};
const timers = {};

async function api(method, path, body) {
  const options = { method, headers: {}, credentials: "same-origin" };
  if (body !== undefined) {
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  if (method !== "GET") options.headers["X-CSRF-Token"] = csrf;
  const response = await fetch(path, options);
  const answer = await response.json().catch(() => ({ error: "no JSON in the answer" }));
  if (!response.ok) throw new Error(answer.error || response.statusText);
  return answer;
}

function say(text) { document.getElementById("message").textContent = text || ""; }

function shown(item, value) {
  if (item.type === "check") return "";
  if (Math.abs(value) >= 100) return value.toFixed(0);
  if (Math.abs(value) > 0 && Math.abs(value) < 0.01) return value.toExponential(2);
  return value.toFixed(2);
}

// Slider positions: linear over the range, or the cube law of the attack speeds.
function toPosition(item, value) {
  if (item.scale === "cube") return Math.round(10000 * Math.cbrt(Math.max(0, value) / item.maximum));
  return value;
}
function fromPosition(item, position) {
  if (item.scale === "cube") return item.maximum * Math.pow(position / 10000, 3);
  return Number(position);
}

function send(name, value) {
  pending[name] = value;
  if (timers.settings) return;
  timers.settings = setTimeout(async () => {
    const changes = Object.assign({}, pending);
    for (const key of Object.keys(pending)) delete pending[key];
    timers.settings = null;
    try { await api("POST", "/api/settings", { changes }); say(""); } catch (e) { say(e.message); }
  }, 50);
}

function makeControl(item) {
  const box = document.createElement("span");
  box.className = "control";
  if (item.type === "caption") { box.className = "control caption"; box.textContent = item.text; return box; }
  if (item.type === "meter") {
    const meter = document.createElement("span");
    meter.className = "meter"; meter.id = "meter-" + item.meter; meter.title = item.meter;
    meter.appendChild(document.createElement("div"));
    return meter;
  }
  if (item.type === "row") {
    const row = document.createElement("div");
    row.className = "row";
    const caption = document.createElement("div");
    caption.className = "caption"; caption.textContent = item.caption;
    row.appendChild(caption);
    for (const inner of item.items) row.appendChild(makeControl(inner));
    return row;
  }
  const input = document.createElement("input");
  input.id = "control-" + item.control;
  input.dataset.control = item.control;
  input.title = item.control + ": " + (item.meaning || "");
  const value = document.createElement("span");
  value.className = "value"; value.id = "value-" + item.control;
  if (item.type === "check") {
    input.type = "checkbox";
    input.addEventListener("change", () => send(item.control, input.checked ? 1 : 0));
    const label = document.createElement("label");
    label.appendChild(input);
    label.appendChild(document.createTextNode(" " + item.caption));
    box.appendChild(label);
  } else {
    input.type = "range";
    if (item.scale === "cube") { input.min = 0; input.max = 10000; input.step = 1; }
    else { input.min = item.minimum; input.max = item.maximum; input.step = item.step || "any"; }
    input.addEventListener("input", () => {
      const v = fromPosition(item, input.value);
      value.textContent = shown(item, v);
      send(item.control, v);
    });
    box.appendChild(input);
    box.appendChild(document.createElement("br"));
    box.appendChild(value);
    if (item.caption) {
      const caption = document.createElement("span");
      caption.className = "caption"; caption.textContent = " " + item.caption;
      box.appendChild(caption);
    }
  }
  input.item = item;
  return box;
}

function showSettings(settings) {
  for (const input of document.querySelectorAll("[data-control]")) {
    const name = input.dataset.control;
    if (!(name in settings) || name in pending || document.activeElement === input) continue;
    const v = settings[name];
    if (input.type === "checkbox") input.checked = v !== 0;
    else {
      input.value = toPosition(input.item, v);
      document.getElementById("value-" + name).textContent = shown(input.item, v);
    }
  }
}

function showState(state) {
  showSettings(state.settings);
  document.getElementById("bypass").checked = state.bypass;
  document.getElementById("slot-A").style.fontWeight = state.slot === "A" ? "bold" : "normal";
  document.getElementById("slot-B").style.fontWeight = state.slot === "B" ? "bold" : "normal";
  let text = "on air: " + (state.onAir === null ? "nothing" : state.onAir) + "\n";
  for (const s of state.sources)
    text += "source " + s.name + " (" + s.type + "): " + (s.up ? "up" : "down") + (s.title ? ", " + s.title : "") + "\n";
  for (const o of state.outputs)
    text += o.name + ": " + o.status + (o.reconnects !== undefined ? ", " + o.reconnects + " reconnects" : "") +
      (o.listeners !== undefined && o.listeners !== null ? ", " + o.listeners + " listeners" : "") + "\n";
  document.getElementById("status").textContent = text;
}

let meterNames = [];
function showMeters(frame) {
  frame.p.forEach((position, i) => {
    const bar = document.getElementById("meter-" + meterNames[i]);
    if (!bar) return;
    const range = frame.r[i];
    const fill = range > 0 ? Math.min(1, Math.max(0, position / range)) : 0;
    bar.firstChild.style.width = (100 * fill).toFixed(1) + "%";
  });
  const limiter = document.getElementById("meter-deliveryGainReduction");
  if (limiter) limiter.firstChild.style.width = Math.min(100, 10 * frame.limiter).toFixed(1) + "%";
}

async function refreshPresets() {
  const list = document.getElementById("preset-list");
  const { presets } = await api("GET", "/api/presets");
  list.textContent = "";
  for (const name of presets) {
    const option = document.createElement("option");
    option.value = option.textContent = name;
    list.appendChild(option);
  }
}

async function start() {
  const layout = await api("GET", "/api/controls");
  meterNames = layout.meters;
  const groups = document.getElementById("groups");
  for (const group of layout.groups) {
    const box = document.createElement("fieldset");
    if (group.caption) {
      const legend = document.createElement("legend");
      legend.textContent = group.caption;
      box.appendChild(legend);
    }
    for (const item of group.items) box.appendChild(makeControl(item));
    groups.appendChild(box);
  }
  document.getElementById("login-box").hidden = true;
  document.getElementById("station").hidden = false;
  showState(await api("GET", "/api/state"));
  await refreshPresets();
  feed = new EventSource("/api/meters");
  feed.onmessage = (event) => showMeters(JSON.parse(event.data));
  setInterval(async () => { try { showState(await api("GET", "/api/state")); } catch (e) { say(e.message); } }, 1000);
}

document.getElementById("login-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  try {
    const answer = await api("POST", "/api/login", { password: document.getElementById("password").value });
    csrf = answer.csrf;
    document.getElementById("password").value = "";
    await start();
  } catch (e) {
    document.getElementById("login-error").textContent = e.message;
  }
});
document.getElementById("slot-A").addEventListener("click", async () => {
  try { await api("POST", "/api/ab", { slot: "A" }); showState(await api("GET", "/api/state")); } catch (e) { say(e.message); }
});
document.getElementById("slot-B").addEventListener("click", async () => {
  try { await api("POST", "/api/ab", { slot: "B" }); showState(await api("GET", "/api/state")); } catch (e) { say(e.message); }
});
document.getElementById("bypass").addEventListener("change", async (event) => {
  try { await api("POST", "/api/bypass", { on: event.target.checked }); } catch (e) { say(e.message); }
});
document.getElementById("preset-load").addEventListener("click", async () => {
  const name = document.getElementById("preset-list").value;
  try { await api("POST", "/api/presets/load", { name }); showState(await api("GET", "/api/state")); } catch (e) { say(e.message); }
});
document.getElementById("preset-save").addEventListener("click", async () => {
  const name = document.getElementById("preset-name").value;
  try { await api("POST", "/api/presets/save", { name }); await refreshPresets(); } catch (e) { say(e.message); }
});
</script>
</body>
</html>
)PAGE";
    return page;
}

}  // namespace aurelune::cli::station
