"""No state without a way back, with "Hide windows when inactive" on. The desktop has a tray (a stand-in
tray host on the bus). A person Alt+Tabs to another program: every window of the program hides. A click
on the tray icon brings every card back and the sheet browser; after another Alt+Tab, a second start
does the same."""

import json
import os
import plistlib
import subprocess

from journey import HERE, Journey, JourneyFailure, wait_until

CARDS = ("^Welcome$", "^Notes$")


def set_preferences(j, values):
    path = os.path.join(j.config, "Jobslate", "defaults.plist")
    with open(path, "rb") as file:
        defaults = plistlib.load(file)
    defaults.update(values)
    with open(path, "wb") as file:
        plistlib.dump(defaults, file, fmt=plistlib.FMT_XML)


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


def away_to_another_program(j, other):
    """Alt+Tab to the other program's window; the program's windows hide."""
    j.press("alt+Tab")
    wait_until(lambda: j.active_window() is not None and j.active_window().id == other.id, 30, "xlogo active")
    for title in CARDS + ("^Sheets$",):
        j.wait_no_window(title, timeout=30)
    j.screenshot("hidden")


with Journey() as j:
    with j.step("a first start with the demo sheet, then Hide windows when inactive on"):
        registrations = start_tray_host(j)
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in CARDS:
            j.wait_window(title, timeout=120)
        j.term()
        set_preferences(j, {"hideOnDeactive": True})
        j.start()
        for title in CARDS + ("^Sheets$",):
            j.wait_window(title, timeout=120)
        items = wait_until(lambda: tray_items(registrations), 60, "the program's tray icon")
        j.screenshot("started")

    with j.step("another program opens beside it"):
        viewer = subprocess.Popen(["xlogo", "-geometry", "200x200+900+500"], env=j.env)
        j._processes.append(viewer)
        other = j.wait_window("^xlogo$", timeout=30)
        j.activate(j.wait_window("^Notes$"))

    with j.step("Alt+Tab to it hides every window; a click on the tray icon brings all back"):
        away_to_another_program(j, other)
        item = items[-1]
        j._run(["dbus-send", "--session", "--print-reply", f"--dest={item['service']}", item["path"],
                "org.kde.StatusNotifierItem.Activate", "int32:0", "int32:0"])
        for title in CARDS + ("^Sheets$",):
            j.wait_window(title, timeout=30)
        j.screenshot("back through the tray")

    with j.step("Alt+Tab again, then a second start brings every window back"):
        j.activate(j.wait_window("^Notes$"))
        away_to_another_program(j, other)
        j.second_start()
        for title in CARDS + ("^Sheets$",):
            j.wait_window(title, timeout=30)
        j.screenshot("back through a second start")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
