"""Two devices share the demo sheet through a sync script (rsync). The other device retitles the
"Notes" card, which is not edited here: the program takes that version at once and shows it, asking
nothing, and never writes it back (the other device would be asked about its own version). Then both
devices change the "Welcome" card before this one saves: the program asks "Resolve Conflict" for that
card once typing has paused, Return answers nothing, and the person clicks "No" (keep this version). The
other device's "Welcome" is in the Trash under "Welcome (other version, <date>).qxcard": neither version
is lost. Last, "Ideas" is deleted here while the other device retitles it: the edit wins, the card comes
back here and the person is told."""

import glob
import os
import plistlib
import shutil
import subprocess
import threading
import time

from journey import Journey, wait_until

THEIRS = "Notes from the other device"
THEIRS_WELCOME = "Welcome from the other device"
THEIRS_IDEAS = "Ideas from the other device"


def card_titles(folder):
    titles = {}
    for path in glob.glob(os.path.join(glob.escape(folder), "*.qxcard")):
        try:
            with open(path, "rb") as f:
                titles[path] = plistlib.load(f).get("title")
        except Exception:  # a file being replaced: read again next time
            pass
    return titles


def sync(source, target, *options):
    # Code 24: a file vanished while it was copied (the program's save renamed its temporary file over
    # the card); copy again, as a sync program does at its next scan.
    for _ in range(10):
        done = subprocess.run(["rsync", "-a", *options, source.rstrip("/") + "/", target])
        if done.returncode != 24:
            break
        time.sleep(0.5)
    done.check_returncode()


def sync_in_background(source, target, *options):
    """sync() on a thread of its own; join() it, then read .failed (the error, or None)."""

    def run():
        try:
            sync(source, target, *options)
        except Exception as error:  # noqa: BLE001 - handed to the journey's thread
            thread.failed = error

    thread = threading.Thread(target=run)
    thread.failed = None
    thread.start()
    return thread


with Journey() as j:
    sheet = os.path.join(j.sheets, "demo.qxsheet")
    other = os.path.join(j.home, "Other device", "demo.qxsheet")
    trash = os.path.join(j.data_home, "Trash", "files")

    with j.step("start the program with the demo sheet"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in ("Welcome", "Ideas", "Notes"):
            j.wait_window(f"^{title}$", timeout=120)
        # Read, drawn and saved once: from here on the program writes only what someone changes.
        j.wait_output(r"launched: read and saved once: .*/demo\.qxsheet", timeout=120)
        assert "Notes" in card_titles(sheet).values(), "the demo sheet is not on disk"

    with j.step("the sync script gives the other device a copy"):
        os.makedirs(other, exist_ok=True)
        sync(sheet, other)

    def retitle_elsewhere(title, new_title):
        path = next(p for p, t in card_titles(other).items() if t == title)
        with open(path, "rb") as f:
            card = plistlib.load(f)
        card["title"] = new_title
        with open(path, "wb") as f:
            plistlib.dump(card, f)
        later = time.time() + 120
        os.utime(path, (later, later))

    with j.step("the other device retitles Notes: taken and shown here, nothing asked"):
        retitle_elsewhere("Notes", THEIRS)
        sync(other, sheet, "--update")
        j.wait_window(f"^{THEIRS}$", timeout=60)
        assert not j.accessible_elements("Resolve Conflict"), "asked about a card changed only elsewhere"
        j.screenshot("taken")
        notes_file = next(p for p, t in card_titles(sheet).items() if t == THEIRS)
        notes_taken = os.stat(notes_file).st_mtime_ns

    with j.step("both devices change Welcome before this one saves"):
        welcome_file = next(p for p, t in card_titles(sheet).items() if t == "Welcome")
        with open(welcome_file, "rb") as f:
            before = f.read()
        retitle_elsewhere("Welcome", THEIRS_WELCOME)
        welcome = j.wait_window("^Welcome$")
        j.activate(welcome)
        j.click_in(welcome, 200, 70)
        j.press("End", "Return")
        j.type("Edited here")
        # The other version comes in while this one is being typed: the save waits for typing to pause,
        # so typing goes on, key by key, until the copy is in, and a key more after it.
        copying = sync_in_background(other, sheet, "--update")
        j.press("Return")
        text = "Also edited here "
        typed = 0
        while copying.is_alive() or typed < len(text):
            j.type(text[typed % len(text)])
            typed += 1
        copying.join()
        assert not copying.failed, f"the copy from the other device failed: {copying.failed}"
        j.type(".")

    with j.step('the program asks once typing paused; Return answers nothing; "No" keeps this version'):
        wait_until(lambda: j.accessible_elements("Resolve Conflict"), 60, "the conflict question")
        j.screenshot("question")

        def buttons_in(state):
            buttons = j.accessible_elements("^(Yes|No)$", role="push button")
            return buttons and any(b.getState().contains(getattr(j._atspi, state)) for b in buttons)

        # Tab reaches the buttons once typing has paused with the question shown; Tab after Return
        # focuses one only after the program has handled Return.
        wait_until(lambda: buttons_in("STATE_FOCUSABLE"), 60, "the question's buttons within reach of Tab")
        j.press("Return", "Tab")
        wait_until(lambda: buttons_in("STATE_FOCUSED"), 60, "a button focused by Tab")
        assert j.accessible_elements("Resolve Conflict"), "Return answered the question"
        j.click_accessible("^No$", role="push button")
        wait_until(lambda: j.accessible_elements("moved to the Trash"), 60, "where the other version went")
        j.screenshot("told")
        j.click_accessible("^(Ok|OK)$", role="push button")

    with j.step("neither version is lost"):
        wait_until(
            lambda: any(t == "Welcome" for t in card_titles(sheet).values()), 60, "this device's Welcome in the sheet"
        )
        with open(welcome_file, "rb") as f:
            assert f.read() != before, "this device's edit of Welcome is not in the sheet"
        kept = {**card_titles(trash), **card_titles(sheet)}
        wait_until(
            lambda: THEIRS_WELCOME in {**card_titles(trash), **card_titles(sheet)}.values(),
            30,
            "the other device's Welcome in the Trash",
        )
        names = [os.path.basename(p) for p in glob.glob(os.path.join(glob.escape(trash), "*.qxcard"))]
        assert any(n.startswith("Welcome (other version, ") for n in names), f"the Trash holds {names}, {kept}"
        assert THEIRS in card_titles(sheet).values(), "the other device's Notes is not in the sheet"
        # The saves since (Welcome's) did not write the Notes taken and not typed in.
        assert os.stat(notes_file).st_mtime_ns == notes_taken, "the Notes taken was written back"

    def listed(uuid):
        try:
            with open(os.path.join(sheet, "info.plist"), "rb") as f:
                return uuid in plistlib.load(f).get("cards", [])
        except Exception:  # being replaced: read again next time
            return None

    with j.step("Ideas deleted here while the other device retitles it: it comes back, told"):
        ideas_file = next(p for p, t in card_titles(sheet).items() if t == "Ideas")
        uuid = os.path.splitext(os.path.basename(ideas_file))[0]
        ideas = j.wait_window("^Ideas$")
        j.activate(ideas)
        j.click_in(ideas, 12, 15)  # the card's own close button asks to delete it
        wait_until(lambda: j.accessible_elements("Delete Card"), 60, "the delete question")
        j.click_accessible("^Delete Card$", role="push button")
        j.wait_no_window("^Ideas$", timeout=60)
        wait_until(lambda: listed(uuid) is False and not os.path.exists(ideas_file), 60, "Ideas deleted here")
        retitle_elsewhere("Ideas", THEIRS_IDEAS)
        # Only that card's file comes: the sync program keeps an edit over a delete.
        shutil.copy2(os.path.join(other, os.path.basename(ideas_file)), ideas_file + ".part")
        os.replace(ideas_file + ".part", ideas_file)
        wait_until(lambda: j.accessible_elements("brought back"), 60, "the notice that Ideas came back")
        j.screenshot("brought back")
        j.click_accessible("^(Ok|OK)$", role="push button")
        j.wait_window(f"^{THEIRS_IDEAS}$", timeout=60)
        wait_until(lambda: listed(uuid), 60, "Ideas listed in the sheet again")
        with open(ideas_file, "rb") as f:
            assert plistlib.load(f).get("title") == THEIRS_IDEAS, "the other device's Ideas is not in the sheet"
        assert not j.accessible_elements("Resolve Conflict"), "asked about a card deleted here"

    with j.step("SIGTERM ends the program cleanly"):
        j.term()
