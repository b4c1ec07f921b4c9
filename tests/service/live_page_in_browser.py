#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The live page in a real browser: the built service on a simulated sensor
# that plays a script, and headless chromium driven over its DevTools pipe.
#   - before the first reading the page says "Waiting...";
#   - the reading is shown in big digits on the band's colour (aqua below
#     level 1), the chart is drawn with its bands and its line;
#   - a later reading above level 2 comes without a reload: new digits, red;
#   - the page in Japanese (Accept-Language), and on a phone-sized window:
#     one column, nothing wider than the screen;
#   - the service stopped and started again: the same page comes back to
#     live readings by itself.
# Screenshots are left in SHOTS (web-wide-en.png, web-wide-ja.png,
# web-phone-en.png, web-phone-ja.png, web-dark.png).
# Skipped (77) only without chromium on a developer's machine; under CI
# (CI set) a missing browser fails.
#
# usage: live_page_in_browser.py SERVICE SHOTS
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

BOUND = 30  # seconds for any one wait; generous for a loaded CI machine


def fail(text):
    print("FAIL: " + text)
    for log in sorted(os.listdir(WORK)) if "WORK" in globals() else []:
        if log.endswith(".log"):
            with open(os.path.join(WORK, log), errors="replace") as f:
                print("--- " + log + "\n" + "".join(f.readlines()[-30:]))
    sys.exit(1)


def browser():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    if os.environ.get("CI"):
        fail("chromium is missing (make deps installs it)")
    print("SKIP: missing tool chromium (make deps installs it)")
    sys.exit(77)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def frame(item, value):
    hi, lo = (value >> 8) & 0xFF, value & 0xFF
    return "%02X %02X %02X %02X 0D 00 00 00\n" % (item, hi, lo, (item + hi + lo) & 0xFF)


def readings(co2, seconds, interval_ms=250):
    # A temperature of 23.4 degrees and the CO2 value, in turn.
    kelvin16 = round((23.4 + 273.15) * 16)
    return "".join(frame(0x42, kelvin16) + frame(0x50, co2) for _ in range(seconds * 1000 // interval_ms // 2))


class DevTools:
    """Chromium's DevTools protocol over the pipe of --remote-debugging-pipe."""

    def __init__(self, program, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        # The pipe's own descriptors close at exec; their copies on 3 and 4
        # are inherited.
        def fds():
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)  # clear of 3 and 4 first
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [program, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--metrics-recording-only", "--user-data-dir=" + profile, "--remote-debugging-pipe",
             "about:blank"],
            close_fds=False, preexec_fn=fds, stdout=open(os.path.join(WORK, "chromium.log"), "w"),
            stderr=subprocess.STDOUT)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.buffer:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    fail("chromium ended")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            answer = json.loads(raw)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    fail("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})

    def open_tab(self):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        self.send("Page.enable")

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def wait_for(self, expression, what):
        end = time.monotonic() + BOUND
        while time.monotonic() < end:
            if self.evaluate(expression):
                return
            time.sleep(0.2)
        fail("the page did not show " + what + "; it shows: " + str(self.evaluate("document.body.innerText")))

    def screenshot(self, path):
        import base64
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def pixel(path, x, y):
    """The colour at x, y of a PNG as "#rrggbb", read by ImageMagick."""
    text = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                          capture_output=True, text=True).stdout
    # "# ImageMagick pixel enumeration: ...", then "0,0: (0,255,255)  #00FFFF  cyan"
    lines = text.splitlines()
    return "#" + lines[-1].split("#")[1][:6].lower() if len(lines) > 1 and "#" in lines[-1] else "none"


def start_service(program, settings, script, port):
    log = open(os.path.join(WORK, "service.log"), "a")
    process = subprocess.Popen([program, "--simulate=" + script, settings], stdout=log, stderr=subprocess.STDOUT)
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), 0.5).close()
            return process
        except OSError:
            time.sleep(0.1)
    fail("the service did not listen")


def stop_service(process):
    process.send_signal(signal.SIGTERM)
    process.wait(BOUND)


def main():
    global WORK
    service, shots = sys.argv[1], sys.argv[2]
    program = browser()
    for tool in ("convert",):
        if not shutil.which(tool):
            fail(tool + " is missing (make deps installs it)")
    os.makedirs(shots, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        WORK = work
        os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
        port = free_port()
        settings = os.path.join(work, "service.ini")
        with open(settings, "w", newline="") as f:
            f.write("[Option]\r\nALM1=800\r\nALM2=1200\r\n[OutputPort]\r\nTCPenable=0\r\n"
                    "[Web]\r\nEnable=1\r\nPort=%d\r\n" % port)
        script = os.path.join(work, "sensor.txt")
        with open(script, "w") as f:
            f.write("product Hall sensor\ninterval 250\nsleep 4000\n" + readings(654, 8) + readings(1500, 40))
        url = "http://127.0.0.1:%d/" % port
        run = start_service(service, settings, script, port)
        tools = DevTools(program, os.path.join(work, "profile"))
        try:
            tools.open_tab()
            tools.send("Emulation.setDeviceMetricsOverride",
                       {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
            tools.send("Page.navigate", {"url": url})
            co2 = "document.getElementById('co2').textContent"
            tools.wait_for(co2 + " === 'Waiting...'", '"Waiting..."')

            # The first reading: its digits on aqua, the chart drawn.
            tools.wait_for(co2 + " === '654'", "654")
            tools.wait_for("document.querySelectorAll('#chart polyline').length === 1"
                           " && document.querySelectorAll('#chart rect.band').length === 3", "the chart")
            time.sleep(0.5)  # the colour's change eases in
            wide = os.path.join(shots, "web-wide-en.png")
            tools.screenshot(wide)
            box = tools.evaluate("(() => { const r = document.getElementById('now').getBoundingClientRect();"
                                 " return [Math.round(r.left + 12), Math.round(r.top + 12)]; })()")
            if pixel(wide, box[0], box[1]) != "#00ffff":
                fail("the reading is not on aqua: " + pixel(wide, box[0], box[1]))
            if "Hall sensor" not in tools.evaluate("document.getElementById('sensor').textContent"):
                fail("the sensor is not named")

            # A newer reading, above level 2, without a reload.
            tools.evaluate("window.notReloaded = true")
            tools.wait_for(co2 + " === '1500'", "1500")
            time.sleep(0.5)
            later = os.path.join(shots, "web-wide-en-later.png")
            tools.screenshot(later)
            if not tools.evaluate("window.notReloaded === true"):
                fail("the page was loaded again")
            if pixel(later, box[0], box[1]) != "#ff0000":
                fail("the reading above level 2 is not on red: " + pixel(later, box[0], box[1]))

            # Japanese, by the browser's language.
            agent = tools.send("Browser.getVersion", session=False)["userAgent"]
            tools.send("Emulation.setUserAgentOverride", {"userAgent": agent, "acceptLanguage": "ja,en;q=0.5"})
            tools.send("Page.navigate", {"url": url})
            tools.wait_for("document.documentElement.lang === 'ja' && " + co2 + " === '1500'"
                           " && document.body.innerText.includes('温度')"
                           " && document.querySelectorAll('#chart polyline').length === 1", "the Japanese page")
            tools.screenshot(os.path.join(shots, "web-wide-ja.png"))

            # A phone: one column, nothing wider than the screen.
            tools.send("Emulation.setDeviceMetricsOverride",
                       {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
            for lang, accept in (("ja", "ja"), ("en", "en-GB,en;q=0.9")):
                tools.send("Emulation.setUserAgentOverride", {"userAgent": agent, "acceptLanguage": accept})
                tools.send("Page.navigate", {"url": url})
                tools.wait_for("document.documentElement.lang === '%s' && %s === '1500'"
                               " && document.querySelectorAll('#chart polyline').length === 1" % (lang, co2),
                               "the phone page")
                layout = tools.evaluate(
                    "(() => { const n = document.getElementById('now').getBoundingClientRect();"
                    " const h = document.getElementById('history').getBoundingClientRect();"
                    " return {below: h.top >= n.bottom, wide: document.documentElement.scrollWidth}; })()")
                if not layout["below"] or layout["wide"] > 390:
                    fail("the phone layout is not one column within the screen: " + json.dumps(layout))
                tools.screenshot(os.path.join(shots, "web-phone-%s.png" % lang))

            # Dark, as the browser is.
            tools.send("Emulation.setDeviceMetricsOverride",
                       {"width": 1280, "height": 720, "deviceScaleFactor": 1, "mobile": False})
            tools.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
            tools.send("Page.navigate", {"url": url})
            tools.wait_for(co2 + " === '1500' && document.querySelectorAll('#chart polyline').length === 1",
                           "the dark page")
            dark = os.path.join(shots, "web-dark.png")
            tools.screenshot(dark)
            if pixel(dark, 2, 2) == pixel(wide, 2, 2):
                fail("the dark page has the light one's background")

            # The service goes and comes back: the open page follows it.
            tools.evaluate("window.notReloaded = true")
            stop_service(run)
            tools.wait_for("!document.getElementById('offline').hidden", "the lost connection")
            with open(script, "w") as f:
                f.write("interval 250\n" + readings(987, 30))
            run = start_service(service, settings, script, port)
            tools.wait_for(co2 + " === '987' && document.getElementById('offline').hidden", "987 after the restart")
            if not tools.evaluate("window.notReloaded === true"):
                fail("the page was loaded again")
        finally:
            tools.close()
            if run.poll() is None:
                stop_service(run)
    print("PASS: the live page in chromium; screenshots in " + shots)


if __name__ == "__main__":
    main()
