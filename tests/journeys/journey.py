"""Drives the built program as a person does: its own X server, window manager and session bus,
a scratch home, real key presses and clicks through XTest (xdotool), and checks of what a person
would see. See README.md beside this file."""

import contextlib
import ctypes
import glob
import json
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

SCREEN = "1280x800x24"
# GNOME's compositor's virtual monitor, for journeys on its Wayland session.
WAYLAND_SCREEN = "1600x1000"
HERE = os.path.dirname(os.path.abspath(__file__))
APPLICATION = "Jobslate"
SANITIZER_REPORT = re.compile(r"AddressSanitizer|LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer")
# LeakSanitizer's own thread now and then dies while it stops the program's threads at exit: the leak
# check did not run, nothing was found. Its lines alone are no fault of the program.
LEAK_CHECK_DIED = re.compile(
    r"^Tracer caught signal \d+:.*\n|^==\d+==LeakSanitizer has encountered a fatal error\.\n|^==\d+==HINT: .*\n",
    re.MULTILINE,
)


def sanitizer_fault(text):
    """Whether the output holds a sanitizer's report; a leak check that could not run is said, not failed."""
    rest = LEAK_CHECK_DIED.sub("", text)
    if rest != text and not SANITIZER_REPORT.search(rest):
        print("note: the leak checker died at exit (a known fault of the tool); no leak check this run", flush=True)
        return False
    return bool(SANITIZER_REPORT.search(text))


def leak_check_died(text):
    return LEAK_CHECK_DIED.search(text) is not None and not SANITIZER_REPORT.search(LEAK_CHECK_DIED.sub("", text))


class JourneyFailure(AssertionError):
    pass


class NotInAccessibilityTree(JourneyFailure):
    """The program is not (or no longer) in the accessibility tree: no answer about its elements."""


@dataclass
class Window:
    id: int
    title: str
    x: int
    y: int
    width: int
    height: int

    def center(self):
        return self.x + self.width // 2, self.y + self.height // 2


_LIBC = ctypes.CDLL(None, use_errno=True)


def die_with_journey():
    """Run in a started process: the kernel ends it with the journey, even one killed at a time limit."""
    _LIBC.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def wait_until(condition, timeout, what, interval=0.1):
    """Polls condition() until it gives something true and returns that; fails after timeout seconds.
    While the program is not in the accessibility tree the condition has no answer: it is asked again."""
    deadline = time.monotonic() + timeout
    while True:
        absent = None
        try:
            result = condition()
        except NotInAccessibilityTree as failure:
            result, absent = None, failure
        if result:
            return result
        if time.monotonic() > deadline:
            raise JourneyFailure(f"timed out after {timeout:g} s waiting for {what}" + (f" ({absent})" if absent else ""))
        time.sleep(interval)


def until_holds(check, timeout=30, interval=0.5):
    """Runs check(), which asserts on what it sees now (a fresh screenshot), until it passes: the program
    draws in its own time. After timeout seconds its last failure stands."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return check()
        except AssertionError:
            if time.monotonic() > deadline:
                raise
        time.sleep(interval)


def pixels(path, box):
    """The (red, green, blue) pixels of the box (x, y, width, height) of the screenshot."""
    x, y, width, height = box
    out = subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def background_and_ink(values, level=lambda value: value):
    """A box's background, its most common value, and its ink: the value farthest from it in level
    among those of at least a few pixels."""
    counts = {}
    for value in values:
        counts[value] = counts.get(value, 0) + 1
    background = max(counts, key=counts.get)
    inked = [value for value, count in counts.items() if count >= 3]
    return background, max(inked, key=lambda value: abs(level(value) - level(background)))


def text_contrast(path, box):
    """The contrast ratio of a box's text against its background (see background_and_ink)."""
    background, text = background_and_ink(pixels(path, box), luminance)
    light, dark = sorted((luminance(background), luminance(text)), reverse=True)
    return background, text, (light + 0.05) / (dark + 0.05)


@dataclass
class Row:
    text: str
    kind: str
    children: list


@dataclass
class CardFile:
    title: str
    kind: str
    uuid: str
    rows: list  # Row, as nested in the outline
    text: str  # a rich-text card's text


_RTF_TOKEN = re.compile(r"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]", re.S)
_RTF_SKIPPED = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "NeXTGraphic", "listtable", "listoverridetable"}


def rtf_text(data):
    """The plain text of RTF or flattened RTFD bytes, roughly: enough to find what was typed."""
    start = data.find(b"{\\rtf")
    if start < 0:
        return ""
    text = []
    depth = 0
    skipping = None  # the depth of a group whose text is not shown (font table, pictures, ...)
    fallback, after_unicode = 1, 0  # characters standing in for each \\u character, and those still due
    for match in _RTF_TOKEN.finditer(data[start:].decode("latin-1")):
        word, number, hex_code, symbol, brace, plain = match.groups()
        if after_unicode and (hex_code or plain):
            after_unicode -= 1
            if plain and len(plain) > 1 and skipping is None:
                text.append(plain[1:])
            continue
        if brace == "{":
            depth += 1
        elif brace == "}":
            if skipping == depth:
                skipping = None
            depth -= 1
            if depth == 0:
                break
        elif word in _RTF_SKIPPED or symbol == "*":
            skipping = depth if skipping is None else skipping
        elif skipping is not None:
            continue
        elif word in ("par", "line") or symbol in ("\n", "\r"):
            text.append("\n")
        elif word == "tab":
            text.append("\t")
        elif word == "uc" and number:
            fallback = int(number)
        elif word == "u" and number:
            text.append(chr(int(number) % 65536))
            after_unicode = fallback
        elif hex_code:
            text.append(bytes.fromhex(hex_code).decode("cp1252", errors="replace"))
        elif symbol in ("\\", "{", "}"):
            text.append(symbol)
        elif plain:
            text.append(plain)
    return "".join(text).strip()


def read_card(path):
    """Reads a .qxcard file: its title, class, outline rows (with their plain text) and text."""
    with open(path, "rb") as file:
        card = plistlib.load(file)

    def rows(node):
        items = node.get("children", {}).get("system.objects", [])
        return [Row(rtf_text(item.get("text", b"")), item.get("system.class", ""), rows(item)) for item in items]

    text = card.get("text", b"")
    return CardFile(
        card.get("title", ""),
        card.get("system.class", ""),
        card.get("uuid", ""),
        rows(card.get("root", {})),
        rtf_text(text) if isinstance(text, bytes) else "",
    )


def read_sheet(path):
    """The readable cards of a .qxsheet folder, in file name order."""
    return [read_card(os.path.join(path, name)) for name in sorted(os.listdir(path)) if name.endswith(".qxcard")]


def card_plist(sheet, title):
    """The whole stored plist of the card file so titled in a .qxsheet folder."""
    for name in sorted(os.listdir(sheet)):
        if name.endswith(".qxcard"):
            with open(os.path.join(sheet, name), "rb") as file:
                card = plistlib.load(file)
            if card.get("title") == title:
                return card
    raise JourneyFailure(f"no card file titled {title} in {sheet}")


def stored_frames(sheets):
    """Every card file's stored frame values under a sheets folder, by file."""
    frames = {}
    for folder, _, names in os.walk(sheets):
        for name in names:
            if name.endswith(".qxcard"):
                with open(os.path.join(folder, name), "rb") as file:
                    card = plistlib.load(file)
                frames[os.path.join(folder, name)] = {k: v for k, v in card.items() if "frame" in k.lower()}
    return frames


# The dashboard's hover bar, from a row's right end (centres): a group's "Show"/"Hide", a sheet's star.
SHOW_BUTTON = 4 + 46 // 2
STAR_BUTTON = 4 + 24 // 2
# The dashboard's groups, top to bottom.
DASHBOARD_HEADERS = ("FAVORITES", "SHEETS", "ARCHIVE", "OVERVIEW", "ATTACHMENTS")


def dashboard_rows(j, name_regex):
    """The dashboard's rows so named that are on screen, top to bottom."""
    rows = []
    for element in j.accessible_elements(name_regex, role="table cell"):
        try:
            rows.append((j.extents(element)[1], element))
        except NotImplementedError:  # a row that went away meanwhile
            continue
    return [element for _, element in sorted(rows, key=lambda pair: pair[0])]


def dashboard_headers_read(j, headers, ratio=4.5):
    """Each dashboard group header's text measures at least the ratio against the browser around it,
    from a screenshot; prints each figure."""
    shot = j.screenshot("dashboard headers")
    for header in headers:
        row = wait_until(lambda: dashboard_rows(j, f"^{header}$"), 30, f"the {header} header")[0]
        x, y, width, height = j.extents(row)
        # The header's word, clear of the hover bar at the row's right end.
        background, text, measured = text_contrast(shot, (x + 2, y, min(width, 120), height))
        print(f"{header} header {text} on {background}: {measured:.2f}:1", flush=True)
        assert measured >= ratio, f"the {header} header {text} on {background} reads {measured:.2f}:1"


def click_at_right_end(j, row, offset):
    """Points at a dashboard row, so that its buttons show, and clicks the one so far from its right end."""
    x, y, width, height = j.extents(row)
    j.move(x + width // 2, y + height // 2)
    j.click(x + width - offset, y + height // 2)


def rows_between(j, name_regex, top_header, bottom_header):
    """The dashboard rows so named between two headers; none while the rows are being rebuilt."""
    top, bottom = dashboard_rows(j, f"^{top_header}$"), dashboard_rows(j, f"^{bottom_header}$")
    if not top or not bottom:
        return []
    top, bottom = j.extents(top[0])[1], j.extents(bottom[0])[1]
    return [row for row in dashboard_rows(j, name_regex) if top < j.extents(row)[1] < bottom]


def show_group(j, header, next_header, name_regex):
    """Clicks the group's "Show" button; returns its first row so named."""
    click_at_right_end(j, dashboard_rows(j, f"^{header}$")[0], SHOW_BUTTON)
    # The rows are rebuilt whenever the sheet folder changes: the row is looked up afresh.
    return wait_until(lambda: rows_between(j, name_regex, header, next_header), 30, f"a row under {header}")[0]


def _text_of(element):
    text = element.queryText()
    return text.getText(0, text.characterCount)


def _slug(text):
    return re.sub(r"[^A-Za-z0-9]+", "-", text).strip("-").lower()[:60] or "step"


class Journey:
    """One journey: a context manager that owns an X server, openbox, a D-Bus session and a scratch
    home, and the program started in them. The program's path is the script's first argument.
    desktop="gnome-wayland" gives it GNOME's Wayland session instead: GNOME's compositor headless,
    with XWayland, in the journey's bus, and the session's variables without QT_QPA_PLATFORM."""

    def __init__(self, name=None, program=None, desktop="openbox"):
        if desktop not in ("openbox", "gnome-wayland"):
            raise ValueError(f"no desktop {desktop}")
        self.desktop = desktop
        self.name = name or os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.program = os.path.abspath(program or sys.argv[1])
        self.folder = os.path.join(os.environ.get("JOURNEY_OUTPUT", os.getcwd()), self.name)
        self._processes = []  # helpers to end at exit, last first
        self._program = None
        self._arguments = ()
        self._extra_env = {}
        self._runs = 0
        self._steps = 0
        self._log = None
        self._atspi = None
        self._syncs = 0

    # Setting up and tearing down.

    def __enter__(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self._scratch = tempfile.mkdtemp(prefix=f"journey-{self.name}-")
        self.home = os.path.join(self._scratch, "home")
        self.config = os.path.join(self._scratch, "config")
        self.data_home = os.path.join(self._scratch, "data")
        self.runtime = os.path.join(self._scratch, "run")
        for folder in (self.home, self.config, self.data_home, self.runtime, os.path.join(self._scratch, "cache")):
            os.makedirs(folder)
        os.chmod(self.runtime, 0o700)
        self.data = os.path.join(self.data_home, APPLICATION)
        self.sheets = os.path.join(self.data, "Sheets")
        try:
            self.env = self._base_environment()
            if self.desktop == "gnome-wayland":
                self._start_bus()
                self._start_gnome_wayland()
            else:
                self._start_display()
                self._start_bus()
                self._start_window_manager()
        except BaseException:
            self._teardown()
            raise
        self._say(f"journey {self.name}: display {self.env['DISPLAY']}, output in {self.folder}")
        return self

    def __exit__(self, kind, value, traceback):
        try:
            if kind is not None and not getattr(value, "_journey_reported", False):
                self._report_failure("failure")
        finally:
            self._teardown()
        return False

    def _base_environment(self):
        env = {
            key: value
            for key, value in os.environ.items()
            if not key.startswith(("QT_", "XDG_", "DBUS_", "WAYLAND_", "JOBSLATE_", "DESKTOP_SESSION"))
            and key not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER")
        }
        env.update(
            HOME=self.home,
            XDG_CONFIG_HOME=self.config,
            XDG_DATA_HOME=self.data_home,
            XDG_CACHE_HOME=os.path.join(self._scratch, "cache"),
            XDG_RUNTIME_DIR=self.runtime,
            LANG="C.UTF-8",
            LC_ALL="C.UTF-8",
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            # The program's developer lines, for wait_output and the logs; quiet_env() turns them off.
            QT_LOGGING_RULES="jobslate.*=true",
        )
        return env

    def _start_display(self):
        read_end, write_end = os.pipe()
        try:
            server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                preexec_fn=die_with_journey,
                pass_fds=(write_end,),
                stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.folder, "xvfb.log"), "wb"),
                env=self.env,
            )
            self._processes.append(server)
            self._server = server
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + 30
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or server.poll() is not None:
                    raise JourneyFailure("Xvfb did not start (see xvfb.log)")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise JourneyFailure("Xvfb did not start (see xvfb.log)")
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_gnome_wayland(self):
        """GNOME's compositor on a headless virtual monitor. It names its XWayland display in its output
        and writes XWayland's Xauthority file into XDG_RUNTIME_DIR; X11 clients (wmctrl, xdotool) see
        the windows that come through XWayland."""
        self.env.pop("QT_QPA_PLATFORM", None)
        socket = "wayland-journey"
        log_path = os.path.join(self.folder, "mutter.log")
        mutter = subprocess.Popen(
            ["mutter", "--wayland", "--headless", "--virtual-monitor", WAYLAND_SCREEN, f"--wayland-display={socket}"],
            preexec_fn=die_with_journey,
            stdout=open(log_path, "wb"),
            stderr=subprocess.STDOUT,
            env=self.env,
        )
        self._processes.append(mutter)
        self._server = mutter

        def x_display():
            if mutter.poll() is not None:
                raise JourneyFailure("mutter ended at start (see mutter.log)")
            with open(log_path, "rb") as log:
                match = re.search(rb"Using public X11 display (:\d+)", log.read())
            return match and match.group(1).decode()

        display = wait_until(x_display, 60, "mutter's XWayland display")
        authority = wait_until(
            lambda: glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*")), 30, "XWayland's Xauthority file"
        )[0]
        self.env.update(
            DISPLAY=display,
            XAUTHORITY=authority,
            WAYLAND_DISPLAY=socket,
            XDG_SESSION_TYPE="wayland",
            XDG_CURRENT_DESKTOP="GNOME",
        )
        wait_until(
            lambda: self._quiet(["wmctrl", "-m"]) == 0 or mutter.poll() is not None, 60, "mutter to manage XWayland"
        )
        if mutter.poll() is not None:
            raise JourneyFailure("mutter ended at start (see mutter.log)")

    def start_shortcuts_portal(self):
        """Starts a stand-in of the desktop portal's global shortcuts on the journey's bus (the real one
        has no headless form): it records the program's calls (portal_calls) and activates a bound
        shortcut on request (activate_shortcut). Start it before the program."""
        self._portal_record = os.path.join(self.folder, "portal-calls.jsonl")
        portal = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "standins", "shortcuts_portal.py"), self._portal_record],
            preexec_fn=die_with_journey,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "portal.log"), "wb"),
            env=self.env,
        )
        self._processes.append(portal)
        wait_until(
            lambda: portal.poll() is not None or os.path.exists(self._portal_record), 30, "the stand-in portal"
        )
        if portal.poll() is not None:
            raise JourneyFailure("the stand-in portal ended at start (see portal.log)")

    def portal_calls(self):
        """The calls the stand-in portal received, oldest first: dicts with "method" and its arguments."""
        with open(self._portal_record) as record:
            return [call for call in map(json.loads, record) if call.get("method")]

    def activate_shortcut(self, shortcut_id):
        """Has the stand-in portal activate a shortcut of the session it bound last, as its trigger does."""
        self._run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
             "/org/freedesktop/portal/desktop", "org.jobslate.StandIn.Activate", f"string:{shortcut_id}"]
        )

    def end_display(self, timeout=10):
        """Ends the X server under the program at once, as a crash of the display does, or its end
        before the session manager sends its signal. The window manager goes with it."""
        self._server.kill()
        self._server.wait(timeout)
        self._say("ended the X server")

    def _start_bus(self):
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            preexec_fn=die_with_journey,
            stdout=subprocess.PIPE,
            stderr=open(os.path.join(self.folder, "dbus.log"), "wb"),
            env=self.env,
        )
        self._processes.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise JourneyFailure("dbus-daemon did not start (see dbus.log)")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_window_manager(self):
        manager = subprocess.Popen(
            ["openbox", "--sm-disable"],
            preexec_fn=die_with_journey,
            stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "openbox.log"), "wb"),
            env=self.env,
        )
        self._processes.append(manager)
        wait_until(
            lambda: self._quiet(["wmctrl", "-m"]) == 0 or manager.poll() is not None, 30, "openbox to manage the screen"
        )
        if manager.poll() is not None:
            raise JourneyFailure("openbox ended at start (see openbox.log)")

    def _teardown(self):
        if self._program and self._program.poll() is None:
            self._program.kill()
            self._program.wait()
        if self._log:
            self._log.close()
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()
        self._processes = []
        if os.environ.get("JOURNEY_KEEP"):
            self._say(f"scratch home kept in {self._scratch}")
        else:
            shutil.rmtree(self._scratch, ignore_errors=True)

    # The program.

    def start(self, *arguments, env=None):
        """Starts the program with the arguments; its output goes to run-<n>.log in the output folder."""
        if self.running():
            raise JourneyFailure("the program is already running")
        self._runs += 1
        self._arguments = arguments
        self._extra_env = dict(env or {})
        if self._log:
            self._log.close()
        self._log_path = os.path.join(self.folder, f"run-{self._runs}.log")
        self._log = open(self._log_path, "wb")
        self._program = subprocess.Popen(
            [self.program, *map(str, arguments)],
            preexec_fn=die_with_journey,
            stdin=subprocess.DEVNULL,
            stdout=self._log,
            stderr=subprocess.STDOUT,
            env={**self.env, **self._extra_env},
            cwd=self.home,
        )
        self._say(f"started {os.path.basename(self.program)} {' '.join(map(str, arguments))} (run {self._runs})")
        return self._program

    def start_demo(self, *titles, timeout=120):
        """A first start that takes the demo sheet; waits for the windows with the given titles (the
        welcome card and the sheet browser unless told) and returns them in that order."""
        self.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        return [self.wait_window(title, timeout=timeout) for title in titles or ("^Welcome$", "^Sheets$")]

    @staticmethod
    def quiet_env():
        """The environment of a person's run: no logging rules, so the program's output stays empty."""
        return {"QT_LOGGING_RULES": ""}

    def running(self):
        return self._program is not None and self._program.poll() is None

    def output(self):
        """What the current (or last) run of the program wrote on stdout and stderr."""
        if not self._program:
            return ""
        with open(self._log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def wait_output(self, pattern, timeout=30, after=0):
        """Waits until the program's output (from the mark `after`) matches the regular expression;
        returns the match."""
        return wait_until(
            lambda: self._alive_check() or re.search(pattern, self.output()[after:]), timeout, f"output /{pattern}/"
        )

    def mark(self):
        """A mark of the program's output so far, for wait_output(after=...)."""
        return len(self.output())

    def can_sync(self):
        """Whether sync() can wait for the program: it runs on X11 (XWayland too) with developer lines."""
        env = {**self.env, **self._extra_env}
        platform = env.get("QT_QPA_PLATFORM") or ("xcb" if env.get("DISPLAY") else "")
        return platform == "xcb" and bool(re.search(r"jobslate\.(\*|app)=true", env.get("QT_LOGGING_RULES", "")))

    def sync(self, timeout=60, required=True):
        """Waits until the program has handled every key press, click and pointer move the X server sent
        it so far, and the work that handling queued for the event loop's next turn: it answers a number
        set on the root window with the line "input handled up to <number>". A journey that asks for it
        on a run where it cannot be had (quiet, or native Wayland) fails; the harness's own input steps
        (required=False) then go on without it. Returns at once if the program ended (Ctrl+Q)."""
        if not self.running():
            return
        if not self.can_sync():
            if required:
                raise JourneyFailure("sync(): the program's input cannot be waited for on a quiet or Wayland run")
            return
        self._syncs += 1
        self._run(["xprop", "-root", "-f", "_JOBSLATE_INPUT_SYNC", "32c", "-set", "_JOBSLATE_INPUT_SYNC",
                   str(self._syncs)])
        line = re.compile(rf"input handled up to {self._syncs}\n")
        wait_until(lambda: not self.running() or line.search(self.output()), timeout,
                   f"the program to handle its input (sync {self._syncs})")

    def wait_exit(self, timeout=30, expect=0):
        """Waits for the program to end by itself; checks its exit code (unless expect is None) and
        that no sanitizer reported anything. Returns the exit code."""
        if not self._program:
            raise JourneyFailure("the program was never started")
        try:
            code = self._program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise JourneyFailure(f"the program did not end within {timeout:g} s") from None
        self._check_output()
        # A leak checker that died ends the program with its own code.
        if expect is not None and code != expect and not leak_check_died(self.output()):
            raise JourneyFailure(f"the program ended with {self._describe(code)}, expected {expect}")
        return code

    def set_defaults(self, **values):
        """Writes settings into the program's stored defaults, as a person's earlier choices; not while it runs."""
        [path] = glob.glob(os.path.join(self.config, "*", "defaults.plist"))
        with open(path, "rb") as file:
            stored = plistlib.load(file)
        stored.update(values)
        with open(path, "wb") as file:
            plistlib.dump(stored, file)

    def term(self, timeout=60):
        """Sends SIGTERM, as a logout or `kill` does, and expects a clean exit (0)."""
        if not self.running():
            code = self._program.returncode if self._program else None
            raise JourneyFailure(f"the program is not running (it ended with {self._describe(code)})")
        self._program.send_signal(signal.SIGTERM)
        self._say("sent SIGTERM")
        return self.wait_exit(timeout)

    def restart(self, *arguments, env=None):
        """Ends the running program with SIGTERM and starts it again (with the last arguments and
        environment unless new ones are given)."""
        if self.running():
            self.term()
        return self.start(*(arguments or self._arguments), env=self._extra_env if env is None else env)

    def second_start(self, *arguments, timeout=60, expect=0, env=None):
        """Starts the program again beside the running one, as a file manager or a link does, and
        waits for the second start to end. Returns its output."""
        self._alive_check()
        self._runs += 1
        path = os.path.join(self.folder, f"run-{self._runs}-second.log")
        with open(path, "wb") as log:
            try:
                result = subprocess.run(
                    [self.program, *map(str, arguments)],
                    stdin=subprocess.DEVNULL,
                    stdout=log,
                    stderr=subprocess.STDOUT,
                    env={**self.env, **self._extra_env, **(env or {})},
                    cwd=self.home,
                    timeout=timeout,
                )
            except subprocess.TimeoutExpired:
                raise JourneyFailure(f"the second start did not end within {timeout:g} s") from None
        with open(path, "rb") as log:
            text = log.read().decode(errors="replace")
        if sanitizer_fault(text):
            raise JourneyFailure(f"the second start reported a fault:\n{text[-4000:]}")
        if expect is not None and result.returncode != expect and not leak_check_died(text):
            raise JourneyFailure(f"the second start ended with {self._describe(result.returncode)}:\n{text[-2000:]}")
        self._alive_check()
        return text

    def _alive_check(self):
        if self._program and self._program.poll() is not None:
            raise JourneyFailure(f"the program ended unexpectedly with {self._describe(self._program.returncode)}")
        return None

    def _check_output(self):
        text = self.output()
        if sanitizer_fault(text):
            raise JourneyFailure("the sanitizer reported a fault (see the program's output)")

    @staticmethod
    def _describe(code):
        if code is None:
            return "no exit code"
        if code < 0:
            return f"signal {signal.Signals(-code).name}"
        return f"exit code {code}"

    # What a person sees.

    def windows(self, title_regex=None):
        """The windows the window manager shows, with titles and frames (client area, root coordinates);
        only those whose title matches, when a regular expression is given."""
        pattern = re.compile(title_regex) if title_regex is not None else None
        listing = self._run(["wmctrl", "-l"], check=False)
        windows = []
        for line in listing.splitlines():
            parts = line.split(None, 3)
            if len(parts) < 3:
                continue
            title = parts[3] if len(parts) > 3 else ""
            if pattern and not pattern.search(title):
                continue
            window = self._window(int(parts[0], 16), title)
            if window:
                windows.append(window)
        return windows

    def _window(self, wid, title):
        # xwininfo, not xdotool's getwindowgeometry: that one adds the frame's title bar and border
        # to a decorated window's place a second time.
        info = self._run(["xwininfo", "-id", str(wid)], check=False)
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        try:
            return Window(wid, title, int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                          int(values["Width"]), int(values["Height"]))
        except (KeyError, ValueError):
            return None  # gone meanwhile

    def stacking(self):
        """The managed windows as the window manager stacks them, the lowest first."""
        listing = self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        windows = []
        for wid in re.findall(r"0x[0-9a-fA-F]+", listing):
            name = self._run(["xdotool", "getwindowname", str(int(wid, 16))], check=False).strip()
            window = self._window(int(wid, 16), name)
            if window:
                windows.append(window)
        return windows

    def backdrop_point(self):
        """A point of the screen no managed window covers but a screen-filling one (the backdrop), or None."""
        windows = [w for w in self.windows() if w.width < 1200 or w.height < 700]
        for x in range(1240, 60, -40):
            for y in range(740, 100, -40):
                if not any(w.x <= x < w.x + w.width and w.y <= y < w.y + w.height for w in windows):
                    return x, y
        return None

    def find_windows(self, title_regex):
        return self.windows(title_regex)

    def wait_window(self, title_regex, timeout=30):
        """Waits for a window whose title matches the regular expression and returns it."""

        def found():
            self._alive_check()
            windows = self.find_windows(title_regex)
            return windows[0] if windows else None

        return wait_until(found, timeout, f"a window titled /{title_regex}/")

    def wait_no_window(self, title_regex, timeout=30):
        """Waits until no window's title matches the regular expression."""
        wait_until(lambda: self._alive_check() or not self.find_windows(title_regex), timeout, f"no window titled /{title_regex}/")

    def active_window(self):
        wid = self._run(["xdotool", "getactivewindow"], check=False).strip()
        if not wid:
            return None
        name = self._run(["xdotool", "getwindowname", wid], check=False).rstrip("\n")
        return self._window(int(wid), name)

    def wait_active(self, title_regex, timeout=30):
        """Waits until the window that has the focus has a title matching the regular expression."""

        def active():
            self._alive_check()
            window = self.active_window()
            return window if window and re.search(title_regex, window.title) else None

        return wait_until(active, timeout, f"the window titled /{title_regex}/ to have the focus")

    def popups(self):
        """The shown pop-up windows (menus, completions; the window manager does not manage them) as
        Window(id, "", x, y, width, height)."""
        self._alive_check()
        found = []
        for line in self._run(["xwininfo", "-root", "-children"]).splitlines():
            match = re.match(r"\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", line)
            if not match:
                continue
            info = self._run(["xwininfo", "-id", match.group(1)], check=False)
            if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
                width, height, x, y = (int(match.group(n)) for n in range(2, 6))
                if width > 1 and height > 1:
                    found.append(Window(int(match.group(1), 16), "", x, y, width, height))
        return found

    def wait_popup(self, timeout=30):
        """Waits for a pop-up window (a menu) to show; returns the last one shown."""
        return wait_until(lambda: (self.popups() or [None])[-1], timeout, "a pop-up window to show", 0.3)

    def screenshot(self, name):
        """Saves the whole screen as <name>.png in the output folder; returns the path. None on GNOME's
        Wayland session, where XWayland's root window holds no picture."""
        if self.desktop == "gnome-wayland":
            return None
        path = os.path.join(self.folder, f"{_slug(name)}.png")
        # One read of the root window, as the screen shows it. Not xwd: where windows have colormaps
        # other than the root's (every Qt window), it reads a window lying wholly inside a lower one of
        # the same colormap (a menu over a card) from the lower window, where it is hidden: black.
        grab = subprocess.run(["import", "-silent", "-window", "root", path], env=self.env,
                              capture_output=True, timeout=60)
        if grab.returncode != 0:
            raise JourneyFailure(f"import failed: {grab.stderr.decode(errors='replace')}")
        return path

    def accessible(self):
        """The desktop of the accessibility tree (pyatspi), or None where AT-SPI is not installed.
        Journeys that need it call find_accessible; the rest of the harness never does."""
        if self._atspi is None:
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
            os.environ["DISPLAY"] = self.env["DISPLAY"]
            try:
                import pyatspi  # noqa: PLC0415 (only once the session bus is this journey's)
            except ImportError:
                self._atspi = False
            else:
                self._atspi = pyatspi
        return self._atspi.Registry.getDesktop(0) if self._atspi else None

    def accessible_elements(self, name_regex=".", role=None):
        """The program's elements (in every window) whose accessible name matches, optionally of a
        role given by pyatspi's role name ("push button", "list item", ...)."""
        pattern = re.compile(name_regex)
        return self._accessible_where(
            lambda element: pattern.search(element.name or "") and (role is None or element.getRoleName() == role)
        )

    def accessible_texts(self, text_regex):
        """The program's text fields (a row's editor, a note, a field) whose text matches."""
        pattern = re.compile(text_regex)
        return self._accessible_where(
            lambda element: element.getRoleName() == "text" and pattern.search(_text_of(element))
        )

    def _accessible_where(self, condition):
        desktop = self.accessible()
        if desktop is None:
            raise JourneyFailure("AT-SPI (python3-pyatspi) is not available")
        found = []

        def walk(element, depth):
            if element is None or depth > 40:
                return
            try:
                if condition(element):
                    found.append(element)
                children = [element.getChildAtIndex(i) for i in range(min(element.childCount, 500))]
            except Exception:  # noqa: BLE001 (an element that went away meanwhile)
                return
            for child in children:
                walk(child, depth + 1)

        applications = self._accessible_applications(desktop)
        for application in applications:
            walk(application, 0)
        return found

    def _accessible_applications(self, desktop, timeout=60):
        """The program's applications in the accessibility tree. The program registers there a moment
        after its windows show: waits for it, and fails where it does not come, so that no check passes
        for finding nothing in a program that is not there."""
        name = os.path.basename(self.program).lower()

        def registered():
            self._alive_check()
            applications = []
            for index in range(desktop.childCount):
                application = desktop.getChildAtIndex(index)
                try:
                    if application is not None and application.name.lower() == name:
                        applications.append(application)
                except Exception:  # noqa: BLE001 (gone meanwhile)
                    continue
            return applications

        deadline = time.monotonic() + timeout
        while not (applications := registered()):
            if time.monotonic() > deadline:
                raise NotInAccessibilityTree(f"no application named {name} in the accessibility tree")
            time.sleep(0.3)
        return applications

    def find_accessible(self, name_regex, role=None, timeout=30):
        """Waits for an element of the program whose accessible name matches; returns the first."""

        def found():
            self._alive_check()
            elements = self.accessible_elements(name_regex, role)
            return elements[0] if elements else None

        return wait_until(found, timeout, f"an element named /{name_regex}/" + (f" ({role})" if role else ""), 0.3)

    def accessible_windows(self, state):
        """The titles of the program's windows in a state of pyatspi's ("STATE_SHOWING", "STATE_ACTIVE"),
        as the program itself reports them."""
        desktop = self.accessible()
        if desktop is None:
            raise JourneyFailure("AT-SPI (python3-pyatspi) is not available")
        wanted = getattr(self._atspi, state)
        titles = set()
        for application in self._accessible_applications(desktop):
            try:
                windows = [application.getChildAtIndex(i) for i in range(application.childCount)]
                titles |= {w.name for w in windows if w is not None and w.getState().contains(wanted)}
            except Exception:  # noqa: BLE001 (gone meanwhile)
                continue
        return titles

    def extents(self, element):
        """Where an accessible element is on the screen: (x, y, width, height)."""
        box = element.queryComponent().getExtents(self._atspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def _middle(self, element, what):
        x, y, width, height = self.extents(element)
        if width <= 0 or height <= 0:
            raise JourneyFailure(f"the element {what} is not on screen")
        return x + width // 2, y + height // 2

    def click_accessible(self, name_regex, role=None, timeout=30, double=False):
        """Clicks the middle of the program's element whose accessible name matches ("click the row
        holding ...", "click Next")."""
        element = self.find_accessible(name_regex, role, timeout)
        self.click(*self._middle(element, f"named /{name_regex}/"), double=double)

    def hover(self, element):
        """Moves the pointer onto the middle of an accessible element, as a person points at it."""
        self.move(*self._middle(element, f"named '{element.name}'"))

    def find_text(self, text_regex, timeout=30):
        """Waits for a text field of the program whose text matches; returns the first."""

        def found():
            self._alive_check()
            elements = self.accessible_texts(text_regex)
            return elements[0] if elements else None

        return wait_until(found, timeout, f"a text holding /{text_regex}/", 0.3)

    def click_text(self, text_regex, timeout=30):
        """Clicks just after the last character of the text field holding the text ("click at the end
        of the row holding ..."), which puts the caret there."""
        element = self.find_text(text_regex, timeout)
        text = element.queryText()
        box = text.getCharacterExtents(max(text.characterCount - 1, 0), self._atspi.DESKTOP_COORDS)
        if box[2] <= 0 or box[3] <= 0:
            raise JourneyFailure(f"the text holding /{text_regex}/ is not on screen")
        self.click(box[0] + box[2] - 1, box[1] + box[3] // 2)

    # What a person does.

    def activate(self, window):
        """Raises and focuses the window, as a click on its title bar does."""
        self._alive_check()

        def active():
            return (self.active_window() or Window(0, "", 0, 0, 0, 0)).id == window.id

        # The program may bring one of its own windows forward while it settles (a slow build on a
        # busy machine): ask again, as a person clicks again.
        for _ in range(5):
            try:
                self._run(["xdotool", "windowactivate", str(window.id)], check=False, timeout=10)
                wait_until(active, 6, f"window '{window.title}' to take the focus")
                return
            except (JourneyFailure, subprocess.TimeoutExpired):
                self._alive_check()
        wait_until(active, 10, f"window '{window.title}' to take the focus")

    def minimize(self, window):
        """Minimises the window, as its title bar's button does."""
        self._alive_check()
        self._run(["xdotool", "windowminimize", str(window.id)], check=False)
        self.sync(required=False)

    def resize(self, title, width, height=None):
        """Resizes the window so titled, as a drag of its edge does; returns it once it has the size."""
        window = self.wait_window(f"^{title}$")
        self._run(["xdotool", "windowsize", str(window.id), str(width), str(height or window.height)])

        def resized():
            window = self.wait_window(f"^{title}$")
            return window if window.width == width else None

        return wait_until(resized, 30, f"the window {title} {width} px wide")

    def press(self, *keys):
        """Presses keys or chords in xdotool's names: press("ctrl+n"), press("Return", "Tab")."""
        self._alive_check()
        self._run(["xdotool", "key", "--delay", "40", *keys])
        self.sync(required=False)

    def type(self, text):
        """Types the text into the window that has the focus."""
        self._alive_check()
        self._run(["xdotool", "type", "--delay", "30", "--", text])
        self.sync(required=False)

    def click(self, x, y, button=1, double=False):
        """Clicks at a point of the screen."""
        self._alive_check()
        self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self._run(["xdotool", "click", *(["--repeat", "2", "--delay", "80"] if double else []), str(button)])
        self.sync(required=False)

    def drag(self, x1, y1, x2, y2, keys=()):
        """Presses the left button at one point of the screen, moves in small steps to another and releases
        it there, with the keys (xdotool's names, e.g. "alt") held from before the press to after the
        release."""
        self._alive_check()
        for key in keys:
            self._run(["xdotool", "keydown", key])
        self._run(["xdotool", "mousemove", "--sync", str(x1), str(y1)])
        self._run(["xdotool", "mousedown", "1"])
        steps = 12
        for i in range(1, steps + 1):
            x = x1 + (x2 - x1) * i // steps
            y = y1 + (y2 - y1) * i // steps
            self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
            time.sleep(0.04)  # a hand's pace: each move is its own motion event
        self.sync(required=False)
        self._run(["xdotool", "mouseup", "1"])
        for key in reversed(keys):
            self._run(["xdotool", "keyup", key])
        self.sync(required=False)

    def move(self, x, y):
        """Moves the pointer to a point of the screen without clicking."""
        self._alive_check()
        self._run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        self.sync(required=False)

    def click_in(self, window, x, y, button=1, double=False):
        """Clicks at a point of the window's client area."""
        self.click(window.x + x, window.y + y, button, double)

    # Steps and reports.

    @contextlib.contextmanager
    def step(self, what):
        """One thing a person does; a failure inside saves a screenshot and the program's output."""
        self._steps += 1
        number = self._steps
        self._say(f"step {number}: {what}")
        try:
            yield
        except BaseException as failure:
            if not getattr(failure, "_journey_reported", False):
                self._report_failure(f"step-{number}-{what}")
                with contextlib.suppress(AttributeError):
                    failure._journey_reported = True
            raise

    def _report_failure(self, name):
        try:
            shot = self.screenshot(f"failed-{name}")
            if shot:
                self._say(f"screenshot of the failure: {shot}")
        except Exception as problem:  # noqa: BLE001 (the report must not hide the failure)
            self._say(f"no screenshot: {problem}")
        try:
            titles = [f"  {w.title!r} at {w.x},{w.y} {w.width}x{w.height}" for w in self.windows()]
            self._say("windows:\n" + ("\n".join(titles) or "  none"))
        except Exception:  # noqa: BLE001
            pass
        tail = self.output()[-6000:]
        if tail:
            self._say(f"the program's output (last lines of {self._log_path}):\n{tail}")

    # Helpers.

    def _run(self, command, check=True, timeout=30):
        result = subprocess.run(command, env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise JourneyFailure(f"{' '.join(command)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def _quiet(self, command):
        return subprocess.run(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    @staticmethod
    def _say(text):
        print(text, flush=True)
