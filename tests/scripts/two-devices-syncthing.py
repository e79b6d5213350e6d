#!/usr/bin/env python3
"""Two devices, one sheet folder kept in step by Syncthing, each running the program on a display of its
own (a developer's check, not part of CI: it takes several minutes and needs syncthing).

    /usr/bin/python3 tests/scripts/two-devices-syncthing.py build/release/src/app/jobslate [--quiet-seconds N]

Both Syncthing instances listen on 127.0.0.1 only, with discovery, relays and NAT off, each knowing the
other by a static address, and rescan every few seconds. The steps: device A starts with the demo
sheet, which reaches device B; both keep the sheet open for a while and nothing is written or asked; an
edit on A appears on B without a question, and B, typing nothing, writes nothing back; both type into
the same card while the sync is paused, and when it resumes the sync program's conflict copy is offered
and both texts are kept; both type into one card at nearly the same moment; a card deleted on A while B
edits it comes back on A with B's edit, told, and stays on B; the sheet renamed on A while B edits it is
followed; both quit and start again, and every typed text is in a listed card, in a Trash or in
Recovered/. Every question is answered "No" (keep this version). Output
(logs, screenshots) goes to JOURNEY_OUTPUT or the current folder."""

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
BOX_BUTTONS = {"Ok", "OK", "No", "Yes", "Cancel", "Delete Card", "Use Folder", "Save Elsewhere…", "Save"}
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
        # A folder written here gets no defaults: without it, conflict copies are off (0) and the sync
        # program deletes the version that lost.
        ET.SubElement(shared, "maxConflicts").text = "10"
        ET.SubElement(shared, "minDiskFree", unit="%").text = "1"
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


def sheet_of(device):
    """The device's sheet folder: demo.qxsheet, or where it was renamed to."""
    renamed = os.path.join(device.sheets, "renamed.qxsheet")
    return renamed if os.path.isdir(renamed) else os.path.join(device.sheets, "demo.qxsheet")


def listed_cards(sheet):
    """The card files the sheet's info.plist lists."""
    try:
        with open(os.path.join(sheet, "info.plist"), "rb") as f:
            cards = plistlib.load(f).get("cards", [])
    except Exception:
        return []
    return [os.path.join(sheet, f"{uuid}.qxcard") for uuid in cards if os.path.isfile(os.path.join(sheet, f"{uuid}.qxcard"))]


def folder_bytes(folder):
    files = {}
    for path in glob.glob(os.path.join(glob.escape(folder), "*")):
        try:
            with open(path, "rb") as f:
                files[os.path.basename(path)] = f.read()
        except OSError:
            pass
    return files


def report_places(journey, texts, devices):
    for text in texts:
        journey._say(f"  '{text}': {[p.split('/data/', 1)[-1] + ' (' + d.name + ')' for d in devices for p in card_files(d.data_home) if holds(p, text)]}")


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


# The accessibility tree of one device, read in a process of its own: pyatspi binds to the bus of the
# first device that asks and would show that device's windows for both. Prints, per window of the
# program: its role, name, the names of its elements, its text fields' texts and its push buttons with
# their extents.
TREE_QUERY = r"""
import json, sys
import pyatspi
program = sys.argv[1]
out = []
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    application = desktop.getChildAtIndex(i)
    try:
        if application is None or (application.name or "").lower() != program:
            continue
        windows = [application.getChildAtIndex(j) for j in range(application.childCount)]
    except Exception:
        continue
    for window in windows:
        entry = {"role": "", "name": "", "names": [], "texts": [], "buttons": {}}
        def walk(element, depth):
            try:
                role, name = element.getRoleName(), element.name or ""
                children = [element.getChildAtIndex(k) for k in range(min(element.childCount, 500))]
            except Exception:
                return
            if role == "push button":
                try:
                    box = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    entry["buttons"][name] = [box.x, box.y, box.width, box.height]
                except Exception:
                    pass
            elif name:
                entry["names"].append(name)
            if role == "text":
                try:
                    text = element.queryText()
                    entry["texts"].append(text.getText(0, text.characterCount))
                except Exception:
                    pass
            for child in children:
                if child is not None and depth < 40:
                    walk(child, depth + 1)
        try:
            if window is None:
                continue
            entry["role"], entry["name"] = window.getRoleName(), window.name or ""
        except Exception:
            continue
        walk(window, 0)
        out.append(entry)
print(json.dumps(out))
"""


def tree(device):
    """The program's windows on the device's own accessibility bus (see TREE_QUERY)."""
    query = subprocess.run(
        ["/usr/bin/python3", "-c", TREE_QUERY, os.path.basename(device.program).lower()],
        env=device.env, capture_output=True, text=True, timeout=60)
    if query.returncode != 0:
        raise JourneyFailure(f"reading {device.name}'s accessibility tree failed: {query.stderr[-500:]}")
    return json.loads(query.stdout or "[]")


def asks(device, text):
    """Whether a window of the device shows the text (a question's message)."""
    return any(text in name for window in tree(device) for name in window["names"])


def shows_text(device, text, timeout):
    wait_until(lambda: any(text in t for window in tree(device) for t in window["texts"]), timeout,
               f"'{text}' shown on {device.name}")


def message_boxes(device):
    """The program's message boxes: (text, buttons by name with their extents)."""
    boxes = []
    for window in tree(device):
        buttons = window["buttons"]
        # A pop-over is a dialog too: a box has an alert's role or a button of one.
        if buttons and (window["role"] == "alert" or (window["role"] == "dialog" and set(buttons) & BOX_BUTTONS)):
            boxes.append((" ".join(window["names"]), buttons))
    return boxes


def press_button(device, buttons, what):
    """Clicks a message box's button where the accessibility tree puts it, the box raised first (it may
    show behind a card: it does not take the focus from someone typing), and waits until the box is gone,
    so that no box is answered twice."""
    place = buttons[what]
    x, y = place[0] + place[2] // 2, place[1] + place[3] // 2
    for window in device.windows("^Jobslate$"):
        if window.x <= x < window.x + window.width and window.y <= y < window.y + window.height:
            try:
                device.activate(window)
            except JourneyFailure:
                device._say(f"  {device.name}: the box did not take the focus; clicked as it is")
            break
    device.click(x, y)
    wait_until(lambda: not any(bs.get(what) == place for _, bs in message_boxes(device)), 30,
               f"the box answered with {what} to close on {device.name}")


def answer_boxes(device, asked, told):
    """Answers each message box the device's tree shows: "No" (keep this version) to "Resolve Conflict",
    checked in the program's log (which tells "Yes" by "discard this version"); "Ok" to a notice. A box
    with other buttons fails the step. Returns how many it answered."""
    answered = 0
    for text, buttons in message_boxes(device):
        names = sorted(buttons)
        if "Resolve Conflict" in text and "No" in buttons:
            asked.append(device.name)
            device.screenshot("question")
            discarded = device.output().count("discard this version")
            press_button(device, buttons, "No")
            time.sleep(2)
            assert device.output().count("discard this version") == discarded, f"{device.name} took No for Yes"
            device._say(f"  {device.name}: answered No to: {text[:160]}")
        elif "Ok" in buttons or "OK" in buttons:
            told.append(device.name)
            device.screenshot("notice")
            name = "Ok" if "Ok" in buttons else "OK"
            press_button(device, buttons, name)
            device._say(f"  {device.name}: answered {name} ({names}) to: {text[:240]}")
        else:
            device.screenshot("unknown question")
            raise JourneyFailure(f"{device.name} asks something the script does not answer: {text} {names}")
        answered += 1
    return answered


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
        os.makedirs(b.sheets, exist_ok=True)
        sync_a = Syncthing("a", a, *PORTS["a"])
        sync_b = Syncthing("b", b, *PORTS["b"])
        typed = []
        try:
            sync_a.configure(sync_b, a.sheets)
            sync_b.configure(sync_a, b.sheets)

            with a.step("device A starts with the demo sheet; it reaches device B"):
                # A's folder is made by the program's first start; the sync program then shares it.
                a.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
                for title in ("Welcome", "Ideas", "Notes"):
                    a.wait_window(f"^{title}$", timeout=120)
                sync_a.start()
                sync_b.start()
                wait_until(lambda: len(list(card_files(sheet_b))) >= 3, 120, "the demo cards on device B")
                wait_until(lambda: sync_a.in_sync_with(sync_b) and sync_b.in_sync_with(sync_a), 120, "both in sync")

            with b.step("device B starts on the same folder"):
                # The folder is there already (the sync program made it): used, and the sheet opened.
                b.start(sheet_b, env={"JOBSLATE_WELCOME_CHOICE": "Default"})
                use = wait_until(lambda: next((bs for _, bs in message_boxes(b) if "Use Folder" in bs), None), 120,
                                 "the question to use the folder")
                press_button(b, use, "Use Folder")
                for title in ("Welcome", "Ideas", "Notes"):
                    b.wait_window(f"^{title}$", timeout=120)

            with a.step(f"both open for {arguments.quiet_seconds} s: nothing written, nothing asked"):
                time.sleep(10)
                before_a, before_b = snapshot(sheet_a), snapshot(sheet_b)
                time.sleep(arguments.quiet_seconds)
                for device, sheet, before in ((a, sheet_a, before_a), (b, sheet_b, before_b)):
                    assert not asks(device, "Resolve Conflict"), f"{device.name} asked"
                    after = snapshot(sheet)
                    changed = [p for p in after if before.get(p) != after[p]]
                    assert not changed, f"{device.name} wrote {changed}"

            with a.step("an edit on A appears on B without a question"):
                type_into(a, "Notes", "typed on A alone")
                typed.append("typed on A alone")
                wait_until(lambda: places_of("typed on A alone", [b]), 120, "the edit in B's folder")
                shows_text(b, "typed on A alone", 60)
                assert not asks(b, "Resolve Conflict"), "B asked about a change made only on A"
                b.screenshot("shown-live")

            with a.step("B took A's edit and types nothing: B writes nothing back, neither device asks"):
                before_b = snapshot(sheet_b)
                time.sleep(20)  # a few of B's save passes
                changed = [p for p, stamp in snapshot(sheet_b).items() if before_b.get(p) != stamp]
                assert not changed, f"B wrote {changed}"
                for device in (a, b):
                    assert not asks(device, "Resolve Conflict"), f"{device.name} asked after a take"

            with a.step("both type into Welcome while the sync is paused; then it resumes"):
                sync_a.pause(sync_b)
                sync_b.pause(sync_a)
                type_into(a, "Welcome", "typed on A while paused")
                type_into(b, "Welcome", "typed on B while paused")
                typed += ["typed on A while paused", "typed on B while paused"]
                wait_until(lambda: places_of("typed on A while paused", [a]), 60, "A's save")
                wait_until(lambda: places_of("typed on B while paused", [b]), 60, "B's save")
                report_places(a, typed, (a, b))
                time.sleep(5)  # each sync program sees its own device's change before they meet
                sync_a.resume(sync_b)
                sync_b.resume(sync_a)

            def settled():
                """Both folders hold the same files with the same bytes, no conflict copy, and both in sync."""
                folders = [folder_bytes(sheet_of(d)) for d in (a, b)]
                return (
                    folders[0] == folders[1]
                    and not any("sync-conflict" in name and name.endswith(".qxcard") for name in folders[0])
                    and sync_a.in_sync_with(sync_b)
                    and sync_b.in_sync_with(sync_a)
                )

            def answer_until(done, what, timeout=180):
                """Answers every question (No: this version) and notice (OK) until done() holds and both
                devices stayed settled for 10 s. A box that the accessibility tree has not shown for 30 s
                fails the step (no click by place: it may hit the wrong button)."""
                deadline = time.time() + timeout
                calm = None
                unseen = {}
                while time.time() < deadline:
                    for device in (a, b):
                        if answer_boxes(device, asked, told):
                            unseen.pop(device.name, None)
                            calm = None
                        elif device.windows("^Jobslate$"):
                            since = unseen.setdefault(device.name, time.time())
                            if time.time() - since > 30:
                                device.screenshot("box not in the accessibility tree")
                                raise JourneyFailure(f"{device.name} shows a box the accessibility tree does not")
                        else:
                            unseen.pop(device.name, None)
                    if unseen or not (done() and settled()):
                        calm = None
                    elif calm is None:
                        calm = time.time()
                    elif time.time() - calm >= 10:
                        return
                    time.sleep(1)
                raise JourneyFailure(f"timed out waiting for {what}")

            asked, told = [], []
            with a.step("the conflict copy is offered where it appears; No keeps this version, both are kept"):
                answer_until(lambda: True, "the devices to settle")
                report_places(a, typed, (a, b))
                assert all(places_of(text, [a, b]) for text in typed), "a typed text is lost"
                for device in (a, b):
                    copies = glob.glob(os.path.join(glob.escape(sheet_of(device)), "*sync-conflict*.qxcard"))
                    assert not copies, f"conflict copies left in {device.name}'s folder: {copies}"
                a._say(f"asked on {asked}, told on {told}")

            with a.step("both type into Ideas at nearly the same moment, the sync running"):
                asked.clear()
                type_into(a, "Ideas", "typed on A at once")
                type_into(b, "Ideas", "typed on B at once")
                typed.extend(["typed on A at once", "typed on B at once"])
                answer_until(lambda: True, "the devices to settle")
                report_places(a, typed, (a, b))
                assert all(places_of(t, [a, b]) for t in typed), "a typed text is lost"
                a._say(f"asked on {asked}, told on {told}")

            with a.step("Notes deleted on A while B edits it (sync paused); B's edit is kept"):
                sync_a.pause(sync_b)
                sync_b.pause(sync_a)
                notes = a.wait_window("^Notes$", timeout=60)
                a.activate(notes)
                a.click_in(notes, 12, 15)  # the card's own close button asks to delete it
                delete = wait_until(lambda: next((bs for _, bs in message_boxes(a) if "Delete Card" in bs), None),
                                    60, "the delete question in the accessibility tree")
                a.screenshot("delete question")
                press_button(a, delete, "Delete Card")
                a.wait_no_window("^Notes$", timeout=60)
                type_into(b, "Notes", "typed on B into a card deleted on A")
                typed.append("typed on B into a card deleted on A")
                wait_until(lambda: places_of("typed on B into a card deleted on A", [b]), 60, "B's save")
                sync_a.resume(sync_b)
                sync_b.resume(sync_a)
                told.clear()

                def listed_on_both():
                    return all(
                        any(holds(p, "typed on B into a card deleted on A") for p in listed_cards(sheet_of(d)))
                        for d in (a, b)
                    )

                # The edit wins over the delete: the card comes back on A, which is told, and stays on B.
                answer_until(listed_on_both, "B's edit listed on both devices")
                for device in (a, b):
                    device.wait_window("^Notes$", timeout=60)
                assert a.name in told, "A was not told that Notes came back"
                a._say(f"asked on {asked}, told on {told}")

            with a.step("the sheet renamed on A while B edits it; B follows"):
                renamed_a = os.path.join(a.sheets, "renamed.qxsheet")
                os.rename(sheet_a, renamed_a)
                type_into(b, "Welcome", "typed on B while renamed on A")
                typed.append("typed on B while renamed on A")
                renamed_b = os.path.join(b.sheets, "renamed.qxsheet")
                answer_until(
                    lambda: not os.path.exists(sheet_b)
                    and not os.path.exists(sheet_a)
                    and any(holds(p, "typed on B while renamed on A") for p in card_files(renamed_a))
                    and any(holds(p, "typed on B while renamed on A") for p in card_files(renamed_b)),
                    "the renamed sheet with B's edit on both",
                )
                for device in (a, b):
                    device.wait_window("^Welcome$", timeout=30)
                b.screenshot("renamed")

            with a.step("both quit and start again; every typed text is in a listed card, a Trash or Recovered/"):
                for device in (a, b):
                    left = glob.glob(os.path.join(glob.escape(sheet_of(device)), "*sync-conflict*"))
                    a._say(f"  conflict copies left in {device.name}'s folder: {[os.path.basename(p) for p in left]}")
                a.term()
                b.term()
                for device in (a, b):
                    device.start(sheet_of(device))
                    device.wait_window("^Welcome$", timeout=120)
                time.sleep(10)
                for device in (a, b):
                    assert not asks(device, "Resolve Conflict"), f"{device.name} asked at the start"
                for text in typed:
                    listed = [p for d in (a, b) for p in listed_cards(sheet_of(d)) if holds(p, text)]
                    kept = [p for p in places_of(text, [a, b]) if "/Trash/" in p or "/Recovered/" in p]
                    assert listed or kept, f"'{text}' is in no listed card, Trash or Recovered/"
                    a._say(f"'{text}': {'listed' if listed else kept}")
                a.term()
                b.term()
        finally:
            sync_a.stop()
            sync_b.stop()


if __name__ == "__main__":
    try:
        main()
    except JourneyFailure as failure:
        sys.exit(f"FAILED: {failure}")
