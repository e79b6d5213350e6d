"""No state without a way back, with "Hide windows when inactive" on. The desktop has a tray (a stand-in
tray host on the bus). Another program takes the focus: every window of the program hides. A click on the
tray icon brings every card back and the sheet browser; after an Alt+Tab to the other program, a second
start does the same."""

import json
import os
import subprocess

from journey import HERE, Journey, JourneyFailure, wait_until

CARDS = ("^Welcome$", "^Notes$", "^Ideas$")


def start_tray_host(j):
    """The stand-in tray host; answers the file its registrations are written to."""
    registrations = os.path.join(j.folder, "tray-registrations.jsonl")
    host = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(HERE, "standins", "status_notifier_watcher.py"), registrations],
        stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(j.folder, "tray.log"), "wb"),
        env=j.env,
    )
    j._processes.append(host)
    wait_until(lambda: host.poll() is not None or os.path.exists(registrations), 30, "the stand-in tray host")
    if host.poll() is not None:
        raise JourneyFailure("the stand-in tray host ended at start (see tray.log)")
    return registrations


def tray_items(registrations):
    with open(registrations) as file:
        return [entry for entry in map(json.loads, file) if entry.get("method") == "RegisterStatusNotifierItem"]


def alt_tab_to(j, window):
    """Alt held and Tab pressed until the window comes to the front (the program's own windows come
    first in the window manager's order, however many there are)."""
    for tabs in range(1, 8):
        j.activate(j.wait_window("^Notes$"))
        j._run(["xdotool", "keydown", "alt", *["key", "Tab"] * tabs, "keyup", "alt"])
        try:
            wait_until(lambda: j.active_window() is not None and j.active_window().id == window.id, 3, "it active")
            return
        except JourneyFailure:
            continue
    raise JourneyFailure("Alt+Tab never reached the other program")


def all_hidden(j):
    for title in CARDS + ("^Sheets$",):
        j.wait_no_window(title, timeout=30)


def all_back(j):
    for title in CARDS + ("^Sheets$",):
        j.wait_window(title, timeout=30)


with Journey() as j:
    with j.step("a first start with the demo sheet, then Hide windows when inactive on"):
        registrations = start_tray_host(j)
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in CARDS:
            j.wait_window(title, timeout=120)
        j.term()
        j.set_defaults(hideOnDeactive=True)
        j.start()
        for title in CARDS + ("^Sheets$",):
            j.wait_window(title, timeout=120)
        items = wait_until(lambda: tray_items(registrations), 60, "the program's tray icon")
        j.screenshot("started")

    with j.step("another program opens and takes the focus: every window of the program hides"):
        viewer = subprocess.Popen(["xlogo", "-geometry", "200x200+900+500"], env=j.env)
        j._processes.append(viewer)
        other = j.wait_window("^xlogo$", timeout=30)
        all_hidden(j)
        j.screenshot("hidden")

    with j.step("a click on the tray icon brings every window back"):
        item = items[-1]
        j._run(["dbus-send", "--session", "--print-reply", f"--dest={item['service']}", item["path"],
                "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"])
        all_back(j)
        j.screenshot("back through the tray")

    with j.step("Alt+Tab to the other program hides them; a second start brings every window back"):
        alt_tab_to(j, other)
        all_hidden(j)
        j.screenshot("hidden after Alt+Tab")
        j.second_start()
        all_back(j)
        j.screenshot("back through a second start")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
