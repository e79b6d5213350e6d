#!/usr/bin/env python3
"""Two devices, one sheet folder kept in step by Syncthing, each running the program on a display of its
own (a developer's check, not part of CI: it takes a few minutes and needs syncthing).

    python3 tests/scripts/two-devices-syncthing.py build/release/jobslate [--quiet-seconds N]

Both Syncthing instances listen on 127.0.0.1 only, with discovery, relays and NAT off, each knowing the
other by a static address, and rescan every few seconds. The steps: device A starts with the demo
sheet, which reaches device B; both keep the sheet open for a while and nothing is written or asked; an
edit on A appears on B without a question; both type into the same card while the sync is paused, and
when it resumes the sync program's conflict copy is offered and both texts are kept; both quit; every
typed text is in a card of the sheet, in a Trash or in Recovered/. Output (logs, screenshots) goes to
JOURNEY_OUTPUT or the current folder."""

import argparse
import base64
import glob
import json
import os
import plistlib
import shutil
import subprocess
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "journeys"))
from journey import Journey, JourneyFailure, wait_until  # noqa: E402

FOLDER_ID = "jobslate-sheets"
PORTS = {"a": (22101, 22201), "b": (22102, 22202)}  # (GUI, sync) per device


class Syncthing:
    def __init__(self, name, journey, gui_port, sync_port):
        self.name = name
        self.journey = journey
        self.home = os.path.join(journey.home, ".syncthing")
        self.gui_port = gui_port
        self.sync_port = sync_port
        self.api_key = f"key-{name}-{os.getpid()}"
        self.process = None
        subprocess.run(
            ["syncthing", "generate", f"--home={self.home}", "--no-default-folder", "--skip-port-probing"],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        self.id = subprocess.run(
            ["syncthing", "serve", f"--home={self.home}", "--device-id"], check=True, capture_output=True, text=True
        ).stdout.strip()

    def configure(self, other, folder):
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()
        gui = root.find("gui")
        gui.find("address").text = f"127.0.0.1:{self.gui_port}"
        (gui.find("apikey") if gui.find("apikey") is not None else ET.SubElement(gui, "apikey")).text = self.api_key
        options = root.find("options")
        for key, value in {
            "listenAddress": f"tcp://127.0.0.1:{self.sync_port}",
            "globalAnnounceEnabled": "false",
            "localAnnounceEnabled": "false",
            "relaysEnabled": "false",
            "natEnabled": "false",
            "urAccepted": "-1",
            "autoUpgradeIntervalH": "0",
            "startBrowser": "false",
            "crashReportingEnabled": "false",
        }.items():
            for element in options.findall(key):
                options.remove(element)
            ET.SubElement(options, key).text = value
        for device in root.findall("device"):
            root.remove(device)
        for device_id, address, name in ((self.id, "dynamic", self.name), (other.id, f"tcp://127.0.0.1:{other.sync_port}", other.name)):
            device = ET.SubElement(root, "device", id=device_id, name=name, compression="metadata", introducer="false")
            ET.SubElement(device, "address").text = address
        for old in root.findall("folder"):
            root.remove(old)
        shared = ET.SubElement(
            root,
            "folder",
            id=FOLDER_ID,
            label="Sheets",
            path=folder,
            type="sendreceive",
            rescanIntervalS="5",
            fsWatcherEnabled="true",
            fsWatcherDelayS="1",
        )
        for device_id in (self.id, other.id):
            ET.SubElement(shared, "device", id=device_id)
        tree.write(path)

    def start(self):
        log = open(os.path.join(self.journey.folder, f"syncthing-{self.name}.log"), "wb")
        self.process = subprocess.Popen(
            ["syncthing", "serve", f"--home={self.home}", "--no-browser", "--no-restart", "--logflags=3"],
            stdout=log,
            stderr=subprocess.STDOUT,
            env={**os.environ, "HOME": self.journey.home, "STNODEFAULTFOLDER": "1", "STNOUPGRADE": "1"},
        )
        wait_until(lambda: self._get("/rest/system/ping", quiet=True), 60, f"syncthing {self.name} answering")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()

    def _request(self, method, path):
        request = urllib.request.Request(
            f"http://127.0.0.1:{self.gui_port}{path}", method=method, headers={"X-API-Key": self.api_key}
        )
        with urllib.request.urlopen(request, timeout=10) as answer:
            body = answer.read()
        return json.loads(body) if body else {}

    def _get(self, path, quiet=False):
        try:
            return self._request("GET", path)
        except Exception:
            if quiet:
                return None
            raise

    def pause(self, other):
        self._request("POST", f"/rest/system/pause?device={other.id}")

    def resume(self, other):
        self._request("POST", f"/rest/system/resume?device={other.id}")

    def in_sync_with(self, other):
        completion = self._get(f"/rest/db/completion?folder={FOLDER_ID}&device={other.id}", quiet=True)
        status = self._get(f"/rest/db/status?folder={FOLDER_ID}", quiet=True)
        return (
            completion is not None
            and status is not None
            and completion.get("completion") == 100
            and status.get("state") == "idle"
            and status.get("needTotalItems", 1) == 0
        )


def strings_in(value):
    """Every text a property list holds, archived data decoded where it is text."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, bytes):
        yield value.decode("utf-8", errors="ignore")
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from strings_in(item)


def card_files(*folders):
    for folder in folders:
        yield from glob.glob(os.path.join(glob.escape(folder), "**", "*.qxcard"), recursive=True)


def holds(path, text):
    try:
        with open(path, "rb") as f:
            raw = f.read()
        if text.encode() in raw:
            return True
        return any(text in s for s in strings_in(plistlib.loads(raw)))
    except Exception:
        return False


def places_of(text, devices):
    return [p for d in devices for p in card_files(d.data_home) if holds(p, text)]


def snapshot(folder):
    return {
        p: os.stat(p).st_mtime_ns for p in glob.glob(os.path.join(glob.escape(folder), "*")) if os.path.isfile(p)
    }


def type_into(device, title, text):
    window = device.wait_window(f"^{title}$", timeout=60)
    device.activate(window)
    device.click_in(window, 200, 70)
    device.press("End", "Return")
    device.type(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--quiet-seconds", type=int, default=60)
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    if not shutil.which("syncthing"):
        sys.exit("syncthing is not installed")

    with Journey("two-devices-a", program) as a, Journey("two-devices-b", program) as b:
        sheet_a = os.path.join(a.sheets, "demo.qxsheet")
        sheet_b = os.path.join(b.sheets, "demo.qxsheet")
        os.makedirs(a.sheets, exist_ok=True)
        os.makedirs(b.sheets, exist_ok=True)
        sync_a = Syncthing("a", a, *PORTS["a"])
        sync_b = Syncthing("b", b, *PORTS["b"])
        typed = []
        try:
            sync_a.configure(sync_b, a.sheets)
            sync_b.configure(sync_a, b.sheets)
            sync_a.start()
            sync_b.start()

            with a.step("device A starts with the demo sheet; it reaches device B"):
                a.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
                for title in ("Welcome", "Ideas", "Notes"):
                    a.wait_window(f"^{title}$", timeout=120)
                wait_until(lambda: len(list(card_files(sheet_b))) >= 3, 120, "the demo cards on device B")
                wait_until(lambda: sync_a.in_sync_with(sync_b) and sync_b.in_sync_with(sync_a), 120, "both in sync")

            with b.step("device B starts on the same folder"):
                b.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
                b.click_accessible("^Use Folder$", role="push button", timeout=120)
                for title in ("Welcome", "Ideas", "Notes"):
                    b.wait_window(f"^{title}$", timeout=120)

            with a.step(f"both open for {arguments.quiet_seconds} s: nothing written, nothing asked"):
                time.sleep(10)
                before_a, before_b = snapshot(sheet_a), snapshot(sheet_b)
                time.sleep(arguments.quiet_seconds)
                for device, sheet, before in ((a, sheet_a, before_a), (b, sheet_b, before_b)):
                    assert not device.accessible_elements("Resolve Conflict"), f"{device.name} asked"
                    after = snapshot(sheet)
                    changed = [p for p in after if before.get(p) != after[p]]
                    assert not changed, f"{device.name} wrote {changed}"

            with a.step("an edit on A appears on B without a question"):
                type_into(a, "Notes", "typed on A alone")
                typed.append("typed on A alone")
                wait_until(lambda: places_of("typed on A alone", [b]), 120, "the edit in B's folder")
                b.find_text("typed on A alone", timeout=60)
                assert not b.accessible_elements("Resolve Conflict"), "B asked about a change made only on A"
                b.screenshot("shown-live")

            with a.step("both type into Welcome while the sync is paused; then it resumes"):
                sync_a.pause(sync_b)
                sync_b.pause(sync_a)
                type_into(a, "Welcome", "typed on A while paused")
                type_into(b, "Welcome", "typed on B while paused")
                typed += ["typed on A while paused", "typed on B while paused"]
                wait_until(lambda: places_of("typed on A while paused", [a]), 60, "A's save")
                wait_until(lambda: places_of("typed on B while paused", [b]), 60, "B's save")
                sync_a.resume(sync_b)
                sync_b.resume(sync_a)

            with a.step("the conflict copy is offered where it appears; No keeps this version, both are kept"):

                def asked():
                    return [d for d in (a, b) if d.accessible_elements("Resolve Conflict")]

                deadline = time.time() + 120
                while time.time() < deadline:
                    for device in asked():
                        device.screenshot("question")
                        device.click_accessible("^No$", role="push button")
                        device.click_accessible("^(Ok|OK)$", role="push button", timeout=60)
                    if all(places_of(text, [a, b]) for text in typed) and sync_a.in_sync_with(sync_b):
                        break
                    time.sleep(1)
                for device in (a, b):
                    copies = glob.glob(os.path.join(glob.escape(os.path.join(device.sheets, "demo.qxsheet")), "*sync-conflict*"))
                    assert not copies, f"conflict copies left in {device.name}'s folder: {copies}"

            with a.step("both quit; every typed text is in a card, a Trash or Recovered/"):
                a.term()
                b.term()
                for text in typed:
                    found = places_of(text, [a, b])
                    assert found, f"'{text}' is nowhere"
                    a._say(f"'{text}': {found}")
        finally:
            sync_a.stop()
            sync_b.stop()


if __name__ == "__main__":
    try:
        main()
    except JourneyFailure as failure:
        sys.exit(f"FAILED: {failure}")
