#!/usr/bin/python3
"""The phone page in a real browser (Debian's chromium, headless, driven by selenium).

Starts the operator program with the phone page on loopback and a simulated unit, pairs with
the code the program writes, holds СТАРТ С МЕСТА (a tap does nothing) and watches the four reds
come on the page one second apart while the unit gets the click, the press answered on the
button at once; a second browser without the code can press nothing; a press made as the
program freezes (SIGSTOP) is refused on the page within a second and by the program when it
wakes, and does not act; the page shows a lost program at once.

The page for a thumb: the four buttons in the lower half, the starts of different colours, a
start's hold shown as it fills, every text at least 4.5:1 against what it stands on (from the
CSS colours as the browser computes them), and nothing under a finger moves when a line comes
or goes. A restart that does not keep the session (a test's program keeps none) tells the page
its phone is unpaired; paired again, the page is in the program's language (English here).

Usage: phone_browser.py OPERATOR_HOST PANEL_SIM [SCREENSHOT_FOLDER]
Exits 77 (skipped) without chromium, chromedriver or python3-selenium.
"""
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

SKIP = 77
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(SKIP)
CHROMIUM = shutil.which("chromium")
DRIVER = shutil.which("chromedriver")
if not CHROMIUM or not DRIVER:
    print("skipped: chromium or chromium-driver is not installed")
    sys.exit(SKIP)


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Lines:
    """Every line a process writes, read on a thread of its own."""

    def __init__(self, process):
        self.queue = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, args=(process.stdout,), daemon=True).start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            self.queue.put(raw.decode("utf-8", "replace").rstrip("\n"))

    def wait_for(self, predicate, timeout):
        for line in self.seen:
            if predicate(line):
                return line
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = self.queue.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                break
            self.seen.append(line)
            if predicate(line):
                return line
        return None


def wait_until(what, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = what()
        if value:
            return value
        time.sleep(step)
    return what()


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=360,740",
                     "--no-first-run", "--disable-dev-shm-usage"):
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    # A window is never narrower than 500 px: the page is seen as on a phone instead.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 360, "height": 740, "deviceScaleFactor": 1, "mobile": True})
    return driver


def hold(driver, element, seconds):
    ActionChains(driver).click_and_hold(element).pause(seconds).release().perform()


def presses(driver):
    return driver.execute_script("return window.lumetraPresses")


def live(driver):
    return driver.execute_script(
        "return !document.body.classList.contains('down') && !document.getElementById('standingStart').disabled")


# Every text's contrast against the colour it stands on: the first ancestor with a background,
# the text's colour mixed into it by the opacity on the way (WCAG's relative luminance).
CONTRASTS = """
function rgb(c) { const p = c.match(/[\\d.]+/g).map(Number); return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1]; }
function lum(c) {
  const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]);
}
const found = [];
for (const el of document.querySelectorAll("body *")) {
  if (![...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim())) continue;
  const style = getComputedStyle(el);
  if (style.visibility === "hidden" || !el.getClientRects().length) continue;
  let back = [17, 17, 17, 1], alpha = 1;
  for (let n = el; n; n = n.parentElement) {
    alpha *= Number(getComputedStyle(n).opacity);
    const c = rgb(getComputedStyle(n).backgroundColor);
    if (c[3] > 0 && n !== document.documentElement) { back = c; break; }
  }
  const fore = rgb(style.color).slice(0, 3).map((v, i) => v * alpha + back[i] * (1 - alpha));
  const a = lum(fore), b = lum(back);
  found.push({ text: el.textContent.trim().substring(0, 40), ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) });
}
return found;
"""

# Where each thing a finger may aim at stands.
GEOMETRY = """
const at = {};
for (const id of ["reset", "signal", "standingStart", "rollingStart", "strip", "status", "answer"]) {
  const r = document.getElementById(id).getBoundingClientRect();
  at[id] = [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
}
return at;
"""


def low_contrasts(driver, state):
    found = driver.execute_script(CONTRASTS)
    check(found, "no text found on the page")
    worst = min(found, key=lambda f: f["ratio"])
    print("lowest text contrast, %s: %.2f:1 (%s)" % (state, worst["ratio"], worst["text"]))
    return [f for f in found if f["ratio"] < 4.5]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    operator_host, panel_sim = sys.argv[1], sys.argv[2]
    screenshots = sys.argv[3] if len(sys.argv) > 3 else None
    app_port, unit_port = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_DGRAM)
    phone_port = free_port(socket.SOCK_STREAM)

    pairing_file = os.path.join(os.environ.get("XDG_RUNTIME_DIR") or "/tmp", "phone-pairing-%d.txt" % os.getpid())

    def start_program(env=None):
        return subprocess.Popen([operator_host, "--sender", "/nonexistent", "--app-port", str(app_port),
                                 "--unit-port", str(unit_port), "--phone-port", str(phone_port),
                                 "--phone-pairing-file", pairing_file],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    program = start_program()
    sim = subprocess.Popen([panel_sim, "--interval", "300", "--no-text", "--app-port", str(app_port),
                            "--port", str(unit_port)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    processes = [program]
    program_lines, sim_lines = Lines(program), Lines(sim)
    drivers = []
    try:
        line = program_lines.wait_for(lambda l: "phone pairing: a new code shown for http://127.0.0.1:%d/" % phone_port in l, 60)
        check(line, "the program showed no pairing code:\n" + "\n".join(program_lines.seen[-30:]))
        with open(pairing_file) as f:
            pairing_url = f.read().strip()
        check(pairing_url.startswith("http://127.0.0.1:%d/pair?code=" % phone_port), "no pairing address: " + pairing_url)
        code = pairing_url.split("code=", 1)[1]
        check(not any(code in l for l in program_lines.seen), "the program logged the pairing code")
        check(sim_lines.wait_for(lambda l: l.startswith("command: BRIGHT:"), 30), "the unit was never answered")

        phone = browser()
        drivers.append(phone)
        phone.get(pairing_url)
        check(phone.current_url == "http://127.0.0.1:%d/" % phone_port, "not sent to the page: " + phone.current_url)
        check(wait_until(lambda: phone.execute_script("return window.lumetraLog && window.lumetraLog.length > 0"), 10),
              "no live state on the page")
        check(wait_until(lambda: "на связи" in phone.find_element(By.ID, "unit").text, 10),
              "the page does not show the unit connected")
        # The simulated unit does not report what it shows: the page says so as the screen does,
        # neither good nor an alarm.
        check(wait_until(lambda: phone.find_element(By.ID, "gantry").text == "без подтверждения", 10),
              "the page does not show the gantry unconfirmed: " + phone.find_element(By.ID, "gantry").text)
        check(phone.find_element(By.ID, "gantry").get_attribute("class") == "known", "an unconfirmed gantry looks good or bad")

        # The program's lamp test lights every red at start-up: the start comes after it.
        check(wait_until(lambda: phone.execute_script(
            "const log = window.lumetraLog; return log[log.length - 1].reds === 0"), 20), "the lamp test never ended")
        check(wait_until(lambda: live(phone), 5), "the buttons are not offered on a live page")
        # For a thumb: the buttons in the lower half, the two starts apart in colour and label.
        geometry = phone.execute_script(GEOMETRY)
        height = phone.execute_script("return window.innerHeight")
        for button in ("reset", "signal", "standingStart", "rollingStart"):
            check(geometry[button][1] >= height / 2, "%s is not in the lower half: %s of %d" % (button, geometry[button], height))
        colours = phone.execute_script("""return ["standingStart", "rollingStart"].map(
            id => getComputedStyle(document.getElementById(id)).backgroundColor)""")
        check(colours[0] != colours[1], "the two starts look the same: %s" % colours)
        check(phone.find_element(By.ID, "standingStart").text != phone.find_element(By.ID, "rollingStart").text,
              "the two starts read the same")
        bad = low_contrasts(phone, "live")
        # The lines that come and go, as they look: a warning, a refusal, a press taken.
        bad += [dict(f, state="lines") for f in phone.execute_script(
            "banner(texts.noUnit, true); mark('reset', 'refused', texts.refused); " + CONTRASTS)]
        bad = [f for f in bad if f["ratio"] < 4.5]
        bad += phone.execute_script("mark('reset', 'ok', texts.taken); " + CONTRASTS)
        bad = [f for f in bad if f["ratio"] < 4.5]
        check(not bad, "texts under 4.5:1: %s" % bad)
        phone.execute_script("document.getElementById('answer').textContent = ''; "
                             "document.getElementById('reset').classList.remove('ok', 'refused')")
        check(phone.execute_script(GEOMETRY) == geometry, "the lines that came moved the buttons")
        # A start's hold fills as it goes; let go early, it does nothing.
        start = phone.find_element(By.ID, "standingStart")
        ActionChains(phone).click_and_hold(start).perform()
        time.sleep(0.2)
        filled = phone.execute_script("""const b = document.getElementById("standingStart");
            return b.querySelector(".fill").getBoundingClientRect().width / b.getBoundingClientRect().width""")
        ActionChains(phone).release().perform()
        print("a start's hold after 0.2 s: %.0f %% filled" % (filled * 100))
        check(0.05 < filled < 0.95, "the hold does not show as it fills: %.2f" % filled)
        # A start is held: a tap does nothing.
        phone.find_element(By.ID, "standingStart").click()
        check(presses(phone) == [], "a tap on a start pressed it: %s" % presses(phone))
        before = phone.execute_script("return window.lumetraLog.length")
        hold(phone, phone.find_element(By.ID, "standingStart"), 0.7)
        clicked = sim_lines.wait_for(
            lambda l: l == "command: FUNC:controlButtons.standingStartButton.doClick(false)", 10)
        check(clicked, "the unit got no doClick:\n" + "\n".join(sim_lines.seen[-20:]))
        # Answered at once, and shown on the button.
        check(wait_until(lambda: presses(phone) and presses(phone)[-1]["result"], 3), "the press was never answered")
        taken = presses(phone)[-1]
        print("press to answer shown on the button: %.1f ms" % (taken["shownAt"] - taken["at"]))
        check(taken["result"] == "taken" and taken["status"] == 202, "the press was not taken: %s" % taken)
        check(taken["shownAt"] - taken["at"] < 100, "the answer took too long: %s" % taken)
        check("ok" in phone.find_element(By.ID, "standingStart").get_attribute("class"), "the button does not show it taken")
        check(wait_until(lambda: phone.execute_script(
            "return window.lumetraLog.slice(arguments[0]).some(e => e.reds === 4)", before), 15),
              "the four reds never showed")
        log = phone.execute_script("return window.lumetraLog.slice(arguments[0])", before)
        first = {}
        for entry in log:
            first.setdefault(entry["reds"], entry["now"])
        gaps = [first[n + 1] - first[n] for n in (1, 2, 3)]
        print("reds on the page, ms apart:", gaps)
        check(all(700 <= gap <= 1500 for gap in gaps), "the reds were not a second apart: %s" % gaps)
        check(len(phone.find_elements(By.CSS_SELECTOR, ".red.on")) == 4, "the strip does not show four reds")
        delays = sorted(entry["delay"] for entry in log)
        print("lamp change to page update, ms: median %d, max %d over %d updates"
              % (delays[len(delays) // 2], delays[-1], len(delays)))
        check(delays[-1] < 100 * 5, "a page update came late: %s" % delays)
        if screenshots:
            phone.save_screenshot(os.path.join(screenshots, "phone-started.png"))

        # The press is in the race record with the phone as its source.
        csv = phone.execute_async_script(
            "const done = arguments[0]; fetch('/record.csv').then(r => r.text()).then(done, e => done(String(e)));")
        # By its session and the address it pressed from.
        check(re.search(r"телефон [0-9a-f]{6} \(127\.0\.0\.1\),standing_start", csv), "no phone press in the record:\n" + csv)

        # Another browser without the code: the pairing help only, and no press gets through.
        stranger = browser()
        drivers.append(stranger)
        stranger.get("http://127.0.0.1:%d/" % phone_port)
        check(not stranger.find_elements(By.ID, "standingStart"), "an unpaired browser sees the buttons")
        check("QR" in stranger.page_source, "an unpaired browser is not told how to pair")
        statuses = stranger.execute_async_script("""
            const done = arguments[0];
            Promise.all(["reset", "signal", "standingStart", "rollingStart"].map(b =>
                fetch("/press/" + b, {method: "POST", headers: {"X-Lumetra-Token": "0123456789abcdef0123456789abcdef"}})
                    .then(r => r.status))).then(done, e => done(String(e)));""")
        check(statuses == [401, 401, 401, 401], "an unpaired browser could press: %s" % statuses)
        stranger.get(pairing_url)
        check("/pair" in stranger.current_url or "QR" in stranger.page_source, "a used code paired again")
        check(not stranger.find_elements(By.ID, "standingStart"), "a used code paired again")
        check(not sim_lines.wait_for(lambda l: "resetButton" in l or "rollingStartButton" in l, 1),
              "the unit got a click from the unpaired browser")

        # The feed's state (no timing software here), and the start itself among the day's last
        # starts once the phone puts the reds out.
        check("Хронометраж: нет" in phone.find_element(By.ID, "feed").text,
              "the page does not show the feed's state: " + phone.find_element(By.ID, "feed").text)
        phone.find_element(By.ID, "reset").click()
        # Read in the page: the list is drawn anew on every state, so its items go stale.
        check(wait_until(lambda: phone.execute_script(
            "return Array.from(document.querySelectorAll('#starts li')).some(li => li.textContent.includes('с места'))"), 10),
              "the start is not among the page's last starts")

        # The program freezes just as the phone presses: the page says at once that the press is
        # not taken, and the program, once it wakes, refuses it rather than act on it late.
        check(wait_until(lambda: live(phone) and phone.execute_script("return Date.now() - heardAt < 300"), 5),
              "the page is not live before the freeze")
        count = len(presses(phone))
        os.kill(program.pid, signal.SIGSTOP)
        try:
            phone.find_element(By.ID, "signal").click()
            check(wait_until(lambda: len(presses(phone)) > count and presses(phone)[-1]["result"], 3),
                  "the press in the freeze was never answered on the page")
            frozen = presses(phone)[-1]
            print("press in a frozen program: %s after %.0f ms" % (frozen["result"], frozen["shownAt"] - frozen["at"]))
            check(frozen["result"] == "timeout" and frozen["shownAt"] - frozen["at"] <= 1100,
                  "the page did not refuse the press in time: %s" % frozen)
            check(phone.find_element(By.ID, "answer").text == "не принято: нет связи",
                  "the page does not say the press was not taken: " + phone.find_element(By.ID, "answer").text)
            check(wait_until(lambda: not live(phone), 2), "the page offers the buttons of a frozen program")
            check("Нет связи с программой оператора" in phone.find_element(By.ID, "banner").text, "no reason given")
            time.sleep(3)
        finally:
            os.kill(program.pid, signal.SIGCONT)
        check(wait_until(lambda: presses(phone)[-1]["status"] == 409, 10),
              "the program did not refuse the late press: %s" % presses(phone)[-1])
        check(wait_until(lambda: live(phone), 10), "the page did not come back with the program")
        check(not sim_lines.wait_for(lambda l: "yellowSignalButton" in l, 2),
              "the late press acted:\n" + "\n".join(sim_lines.seen[-10:]))

        # The program goes away: the page says so at once and offers nothing; nothing moves.
        geometry = phone.execute_script(GEOMETRY)
        program.terminate()
        program.wait(30)
        check(wait_until(lambda: not live(phone), 3), "the page does not show the lost program")
        check(phone.find_element(By.ID, "reset").get_attribute("disabled"), "the buttons stay usable")
        check("Нет связи с программой оператора" in phone.find_element(By.ID, "banner").text, "no reason given")
        check(phone.execute_script(GEOMETRY) == geometry, "the banner moved the buttons")
        check(not low_contrasts(phone, "lost"), "texts under 4.5:1 on the lost page")
        if screenshots:
            phone.save_screenshot(os.path.join(screenshots, "phone-lost.png"))

        # Started again, in English, without the session: the page says its phone is unpaired.
        pairing_before = open(pairing_file).read()
        english = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", LANGUAGE="en")
        program = start_program(english)
        processes.append(program)
        Lines(program)
        check(wait_until(lambda: phone.execute_script("return ended"), 20), "the page does not know its session ended")
        check("Телефон отключён" in phone.find_element(By.ID, "banner").text, "no reason given for the unpaired phone")
        check(phone.find_element(By.ID, "reset").get_attribute("disabled"), "an unpaired page offers its buttons")
        if screenshots:
            phone.save_screenshot(os.path.join(screenshots, "phone-unpaired.png"))
        check(wait_until(lambda: open(pairing_file).read() != pairing_before, 20), "the program showed no new code")
        phone.get(open(pairing_file).read().strip())
        check(phone.execute_script("return document.documentElement.lang") == "en", "the page's lang is not English")
        check(wait_until(lambda: live(phone), 10), "the English page is not live")
        check("STANDING" in phone.find_element(By.ID, "standingStart").text, "the page is not in English")
        check(phone.find_element(By.ID, "feed").text.startswith("Timing"), "the page is not all English")
        check(not low_contrasts(phone, "English"), "texts under 4.5:1 on the English page")
        if screenshots:
            phone.save_screenshot(os.path.join(screenshots, "phone-english.png"))
        check(not any(code in l for l in program_lines.seen), "the program logged the pairing code")
        print("phone page: all checks passed")
        return 0
    finally:
        if os.path.exists(pairing_file):
            os.unlink(pairing_file)
        for driver in drivers:
            driver.quit()
        for process in [sim] + processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()


if __name__ == "__main__":
    sys.exit(main())
