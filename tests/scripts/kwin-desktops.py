#!/usr/bin/env python3
"""The sheet browser under KWin, on a headless KWin of its own (a developer's check, not part of CI: it
needs kwin-wayland, xdotool, wmctrl and x11-utils).

    /usr/bin/python3 tests/scripts/kwin-desktops.py build/debug/src/app/jobslate

KWin runs with two virtual desktops and XWayland. Through XWayland: the browser is a utility window of
its own (not a transient of the cards), asks for every desktop and stays out of the task bar and the
pager; it does not end up demanding attention, and KWin puts it on every desktop while the card stays on
the first. (Whether it shows on the second desktop after a switch is told, not checked: with none of its
windows active the program hides the browser.) On Wayland itself: the browser's frame, title bar included,
fits in the screen. Output (KWin's and the program's logs) goes to JOURNEY_OUTPUT or a scratch folder."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1280, 1000
WINDOWS_MARK = "jobslate-windows-"


class Failure(Exception):
    pass


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


def settles(condition, timeout):
    try:
        return wait_until(condition, timeout, "")
    except Failure:
        return False


def run(command, env, check=True):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {result.stderr}")
    return result.stdout


def window_named(title, env):
    found = run(["xdotool", "search", "--name", f"^{title}$"], env, check=False).split()
    return found[0] if found else None


def hints(window, env):
    return run(["xprop", "-id", window, "WM_TRANSIENT_FOR", "_NET_WM_DESKTOP", "_NET_WM_WINDOW_TYPE",
                "_NET_WM_STATE"], env)


def viewable(window, env):
    return "Map State: IsViewable" in run(["xwininfo", "-id", window], env)


def program_env(env, platform):
    own = dict(env, QT_QPA_PLATFORM=platform, JOBSLATE_WELCOME_CHOICE="Default",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="0")
    own.pop("QT_LOGGING_RULES", None)
    return own


def start_program(program, env, platform, log_path, home):
    # Each run of the program gets a home of its own: a first start, with the demo sheet.
    own = program_env(env, platform)
    for key, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                        ("XDG_CACHE_HOME", "cache")):
        own[key] = os.path.join(home, folder)
        os.makedirs(own[key], exist_ok=True)
    log = open(log_path, "wb")
    return subprocess.Popen([program], env=own, stdout=log, stderr=subprocess.STDOUT)


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def check_x11(program, env, out, kwin_log):
    say("through XWayland: the browser on every desktop")
    process = start_program(program, env, "xcb", os.path.join(out, "program-xcb.log"),
                            os.path.join(out, "home-xcb"))
    try:
        browser = wait_until(lambda: window_named("Sheets", env), 120, "the sheet browser")
        card = wait_until(lambda: window_named("Welcome", env), 120, "the Welcome card")
        wait_until(lambda: viewable(browser, env), 30, "the browser shown")
        shown = hints(browser, env)
        say(shown)
        expect("WM_TRANSIENT_FOR:  not found" in shown, "the browser is a transient window")
        expect("_NET_WM_DESKTOP(CARDINAL) = 4294967295" in shown, "the browser is not on every desktop")
        expect("_NET_WM_WINDOW_TYPE_UTILITY" in shown, "the browser is not a utility window")
        for state in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"):
            expect(state in shown, f"the browser lacks {state}")
        # KWin flags a window shown without the focus; the program takes the flag back.
        for window, what in ((browser, "the browser"), (card, "the card")):
            expect(settles(lambda: "_NET_WM_STATE_DEMANDS_ATTENTION" not in hints(window, env), 10),
                   f"{what} demands attention")

        seen = kwin_window("Sheets", env, out, kwin_log)
        say(json.dumps(seen))
        expect(seen and seen["onAllDesktops"], "KWin keeps the browser on one desktop")

        say("switch to the second desktop")
        run(["wmctrl", "-s", "1"], env)
        wait_until(lambda: "= 1" in run(["xprop", "-root", "_NET_CURRENT_DESKTOP"], env), 30,
                   "the second desktop")
        card_seen = kwin_window("Welcome", env, out, kwin_log)
        expect(card_seen and card_seen["desktop"] == 1 and not card_seen["onAllDesktops"],
               "the card is not on the first desktop alone")
        # With none of its windows active the program hides the browser (as when another program is
        # taken to): told here, not checked.
        browser_seen = kwin_window("Sheets", env, out, kwin_log)
        say(f"on the second desktop the browser is {'shown' if browser_seen else 'hidden by the program'}: "
            f"{json.dumps(browser_seen)}")
        run(["wmctrl", "-s", "0"], env)
    finally:
        stop(process)


def kwin_windows(env, out, kwin_log):
    """The program's windows as KWin has them: caption, desktop, frame and the area windows are placed in,
    from a KWin script whose lines KWin writes to its log."""
    mark = f"{WINDOWS_MARK}{time.monotonic_ns()}"
    script = os.path.join(out, f"{mark}.js")
    with open(script, "w") as f:
        f.write("const found = [];\n"
                "for (const w of workspace.clientList()) if (w.caption == 'Sheets' || w.caption == 'Welcome' || true)\n"
                "  found.push({caption: w.caption, desktop: w.desktop, onAllDesktops: w.onAllDesktops,\n"
                "              frame: w.frameGeometry, area: workspace.clientArea(KWin.PlacementArea, w)});\n"
                "print('%s ' + JSON.stringify({current: workspace.currentDesktop, windows: found}));\n" % mark)
    run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
         "--method", "org.kde.kwin.Scripting.loadScript", script, mark], env)
    run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
         "--method", "org.kde.kwin.Scripting.start"], env)

    def printed():
        with open(kwin_log, errors="replace") as log:
            for line in log:
                if mark + " " in line:
                    return json.loads(line.split(mark + " ", 1)[1])
        return None

    answer = wait_until(printed, 30, "KWin's list of windows")
    run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
         "--method", "org.kde.kwin.Scripting.unloadScript", mark], env, check=False)
    return answer


def kwin_window(caption, env, out, kwin_log):
    answer = kwin_windows(env, out, kwin_log)
    for window in answer["windows"]:
        if window["caption"] == caption:
            return dict(window, current=answer["current"])
    return None


def check_wayland(program, env, out, kwin_log):
    say("on Wayland: the browser's frame within the screen")
    process = start_program(program, env, "wayland", os.path.join(out, "program-wayland.log"),
                            os.path.join(out, "home-wayland"))
    try:
        browser = wait_until(lambda: kwin_window("Sheets", env, out, kwin_log), 120, "the browser in KWin")
        say(json.dumps(browser))
        frame, area = browser["frame"], browser["area"]
        expect(frame["y"] >= area["y"] and frame["y"] + frame["height"] <= area["y"] + area["height"],
               f"the browser's frame {frame} runs out of {area}")
    finally:
        stop(process)


FAILURES = []


def expect(condition, text):
    if not condition:
        FAILURES.append(text)
        say("FAILED: " + text)


def say(text):
    print(text, flush=True)


def inside(program, out, kwin_log):
    sys.stdout = open(os.path.join(out, "check.log"), "w")
    env = dict(os.environ)
    try:
        check_x11(program, env, out, kwin_log)
        check_wayland(program, env, out, kwin_log)
    except Failure as failure:
        FAILURES.append(str(failure))
        say("FAILED: " + str(failure))
    with open(os.path.join(out, "result"), "w") as f:
        f.write("\n".join(FAILURES) if FAILURES else "ok")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--inside":
        inside(*sys.argv[2:5])
        return 0
    program = os.path.abspath(sys.argv[1])
    for tool in ("kwin_wayland", "xdotool", "wmctrl", "xprop", "xwininfo", "gdbus", "dbus-run-session"):
        if not shutil.which(tool):
            print(f"{tool} is missing", file=sys.stderr)
            return 77
    out = os.environ.get("JOURNEY_OUTPUT") or tempfile.mkdtemp(prefix="kwin-desktops-")
    os.makedirs(out, exist_ok=True)
    for stale in ("result", "check.log"):
        if os.path.exists(os.path.join(out, stale)):
            os.remove(os.path.join(out, stale))
    scratch = tempfile.mkdtemp(prefix="kwin-session-")
    runtime = os.path.join(scratch, "runtime")
    config = os.path.join(scratch, "config")
    os.makedirs(runtime, mode=0o700)
    os.makedirs(config)
    with open(os.path.join(config, "kwinrc"), "w") as f:
        f.write("[Desktops]\nNumber=2\nRows=1\n")
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "XDG_", "DBUS_", "WAYLAND_", "JOBSLATE_")) and key != "DISPLAY"}
    env.update(HOME=scratch, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8",
               LC_ALL="C.UTF-8", QT_LOGGING_RULES="kwin_scripting=true;js=true;qml=true")
    # A copy of KWin without the file capability of the installed one, which a container may not grant.
    kwin_program = os.path.join(scratch, "kwin_wayland")
    shutil.copy(shutil.which("kwin_wayland"), kwin_program)
    kwin_log = os.path.join(out, "kwin.log")
    session = f"{sys.executable} {os.path.abspath(__file__)} --inside {program} {out} {kwin_log}"
    with open(kwin_log, "wb") as log:
        kwin = subprocess.run(["dbus-run-session", "--", kwin_program, "--virtual", "--xwayland",
                               "--width", str(WIDTH), "--height", str(HEIGHT), "--socket", "jobslate-kwin",
                               "--exit-with-session", session], env=env, stdout=log, stderr=subprocess.STDOUT,
                              timeout=600)
    shutil.rmtree(scratch, ignore_errors=True)
    result_path = os.path.join(out, "result")
    result = open(result_path).read() if os.path.exists(result_path) else f"no result (KWin ended {kwin.returncode})"
    check_log = os.path.join(out, "check.log")
    if os.path.exists(check_log):
        print(open(check_log).read())
    print(f"output in {out}")
    if result != "ok":
        print(result, file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
