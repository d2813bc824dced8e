// The station's control page in Debian's chromium, driven through the
// DevTools protocol by puppeteer-core (which downloads no browser): a wrong
// token is refused on the page; the right one opens the controls, grouped
// and captioned as in the window; the meters' pixels differ between
// silence and programme; the post-amplifier slider moved by the keyboard
// (as a user moves it) reaches the station; a page from another origin
// cannot change anything; a change with a wrong Origin is refused.
//
// usage: node control_page.js URL TOKEN-FILE EVIL-PAGE-URL
// Prints one JSON line per event ({"event": ..., "time": ms since the epoch})
// for the Python side, which listens to the stream; exits non-zero on a failure.

"use strict";
const fs = require("fs");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [url, tokenFile, evilUrl] = process.argv.slice(2);
const token = fs.readFileSync(tokenFile, "utf8").split("\n")[0].trim();

function say(event, extra) {
  console.log(JSON.stringify(Object.assign({ event, time: Date.now() }, extra || {})));
}
function fail(message) {
  console.error("FAIL: " + message);
  process.exit(1);
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, seconds, test) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const value = await test();
    if (value) return value;
    await sleep(100);
  }
  fail(`timed out after ${seconds} s waiting for ${what}`);
}

async function state(page) {
  return page.evaluate(async () => {
    const response = await fetch("/api/state", { credentials: "same-origin" });
    return response.ok ? response.json() : null;
  });
}

(async () => {
  // The Debian browser, never a downloaded one.
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  const args = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage"];
  // Chromium's sandbox needs a user namespace that root in a container may not have.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath, args, headless: true, timeout: 60000 });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    await page.goto(url, { waitUntil: "load", timeout: 30000 });

    // A wrong token: refused, the controls stay hidden.
    await page.type("#password", token + "-wrong");
    await page.click("#login");
    await waitFor("the refusal of a wrong token", 10, () =>
      page.$eval("#login-error", (e) => e.textContent));
    const refusal = await page.$eval("#login-error", (e) => e.textContent);
    if (!/wrong password/.test(refusal)) fail("a wrong token was answered with: " + refusal);
    if (!(await page.$eval("#station", (e) => e.hidden))) fail("a wrong token opened the controls");
    say("wrong-token-refused");

    await page.click("#password", { clickCount: 3 });
    await page.type("#password", token);
    await page.click("#login");
    await page.waitForSelector("#control-postAmplifier", { visible: true, timeout: 15000 });
    const legends = await page.$$eval("legend", (all) => all.map((e) => e.textContent));
    for (const wanted of ["Pre Amp", "Post Amp", "Stereo Image / Tessaphon", "Multiband Compressor",
                          "Singleband Compr.", "CPU"])
      if (!legends.includes(wanted)) fail(`no group "${wanted}" on the page (${legends})`);
    const captions = await page.$$eval("label, .caption", (all) => all.map((e) => e.textContent.trim()));
    for (const wanted of ["ON", "ALWAYS DELAY", "DIFF", "phase", "width", "angle", "soft limit",
                          "up speed (attack)", "down speed (decay)", "max amp", "HIGH", "LOW"])
      if (!captions.includes(wanted)) fail(`no caption "${wanted}" on the page`);
    const meters = await page.$$eval(".meter", (all) => all.length);
    if (meters < 25) fail(`${meters} meters on the page, not the window's 25 (and the limiter's)`);
    say("logged-in");

    // Silence first: the meter is empty; then the programme fills it.
    const meter = await page.$("#meter-outputPeakLeft");
    await waitFor("silence on air", 20, async () => {
      const s = await state(page);
      return s && s.onAir === null;
    });
    await sleep(600);
    const silent = await meter.screenshot();
    say("silence-seen");
    await waitFor("the programme on air", 30, async () => {
      const s = await state(page);
      return s && s.onAir === "studio";
    });
    say("programme-on-air");
    await sleep(1500);
    const loud = await meter.screenshot();
    if (Buffer.compare(silent, loud) === 0) fail("the output meter's pixels are the same in silence and programme");
    const width = await page.$eval("#meter-outputPeakLeft > div", (e) => parseFloat(e.style.width));
    if (!(width > 5)) fail(`the output meter shows ${width} % during the programme`);
    say("meters-moved", { width });

    // Long enough at the old level for the listener, then the slider: 50
    // steps of 0.01 to the left, from 1.00 to 0.50.
    await sleep(4000);
    await page.focus("#control-postAmplifier");
    say("moving-slider");
    for (let i = 0; i < 50; ++i) await page.keyboard.press("ArrowLeft");
    const shown = await page.$eval("#value-postAmplifier", (e) => e.textContent);
    if (shown !== "0.50") fail(`the post-amplifier's label shows ${shown} after the move`);
    await waitFor("the station to take the post-amplifier's new value", 10, async () => {
      const s = await state(page);
      return s && Math.abs(s.settings.postAmplifier - 0.5) < 1e-9;
    });
    say("post-amp-changed");

    // A page of another origin, in the same browser, tries a change.
    const evil = await browser.newPage();
    await evil.goto(evilUrl, { waitUntil: "load", timeout: 15000 });
    await evil.evaluate(async (target) => {
      try {
        await fetch(target + "api/settings", {
          method: "POST", credentials: "include", mode: "no-cors",
          headers: { "Content-Type": "text/plain" }, body: JSON.stringify({ changes: { postAmplifier: 5 } }),
        });
      } catch (e) { /* refused either way */ }
    }, url);
    await sleep(500);
    const after = await state(page);
    if (Math.abs(after.settings.postAmplifier - 0.5) > 1e-9)
      fail("a page of another origin changed the post-amplifier to " + after.settings.postAmplifier);
    say("other-origin-refused");

    // The session itself with a wrong Origin (as a script might send it).
    const cookies = await page.cookies();
    const session = cookies.find((c) => c.name === "aurelune_session");
    if (!session || !session.httpOnly) fail("no HttpOnly session cookie");
    const answer = await fetch(url + "api/settings", {
      method: "POST",
      headers: { Cookie: `aurelune_session=${session.value}`, Origin: "http://evil.example",
                 "Content-Type": "application/json" },
      body: JSON.stringify({ changes: { postAmplifier: 5 } }),
    });
    const body = await answer.json();
    if (answer.status !== 403 || !/origin/.test(body.error)) fail(`a wrong Origin got ${answer.status}: ${JSON.stringify(body)}`);
    say("wrong-origin-refused");
    await sleep(4000);
    say("done");
  } finally {
    await browser.close();
  }
})().catch((error) => fail(String(error && error.stack || error)));
