"""Start times, memory, idle processor time, typing and exit of the running program beside xpad's,
under Xvfb and openbox as the journeys run them.

Usage: python3 bench/idle.py PROGRAM [--idle SECONDS] [--repeats N] [--only NAME ...] [--peer XPAD]

Three runs, each on its own scratch home: the demo sheet of a first start ("sample"), a sheet of 50
cards with a window each ("50 cards") and a sheet with one card of 5,000 rows ("5,000 rows"). The same
runs are made with xpad, a notes program with a window per note, on the same data (its own first
start; 50 notes of four lines; one note of 5,000 lines in a window of the card's size), drawing without
OpenGL as this program does. Both run as a person runs them: no developer output, no accessibility
forced on.

Each run starts both programs again and again, one after the other, and times from the start to the
first reading of the screen that shows the windows as they end up (bench/screen.py). Then both are
started once more, let settle, and their resident and anonymous memory, and the processor time and
wake-ups of all their threads over the idle seconds, are read. In the 5,000-row run each then types
200 characters into the long note (processor time until the file on disk has them) and, with one more
word typed, gets SIGTERM (time until it ended; the word must be on disk).

Timings are medians over the repeats. The memory goals are xpad's figures of this run times a factor;
without xpad, its figures as measured once on this kind of machine stand in."""

import argparse
import contextlib
import glob
import os
import plistlib
import runpy
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "journeys"))
sys.path.insert(0, HERE)

from journey import Journey, read_card, read_sheet, wait_until  # noqa: E402
from screen import Recording, Screen  # noqa: E402

MIB = 1024 * 1024
SETTLE_SECONDS = 20  # launch work, the caret, the spelling dictionary (10 s) and window buffers (5 s more) are at rest
DRAWING_SECONDS = 2.5  # the screen is read this long after the last window showed, to see it settle
LAST_WORD = "zzend"


def typed(repeat):
    """The 200 characters of a typing round, its own (the round's number leads), so that each round waits for what
    it typed to be on disk."""
    mark = f"r{repeat} "
    return mark + "".join(chr(ord("a") + (n + repeat) % 26) for n in range(200 - len(mark)))


# What each run should stay within: a factor of the peer's resident memory, and processor time over 30
# idle seconds (ms).
GOALS = {"sample": (1.0, 20), "50 cards": (1.0, None), "5,000 rows": (1.1, None)}
# The peer's resident memory (MiB) when it is not installed: xpad 5.8 under Xvfb and openbox.
PEER_RSS = {"sample": 38.6, "50 cards": 62.1, "5,000 rows": 39.8}


def sample_sheets():
    """The sample-sheet generator of tools/, loaded as a module for its card and row makers."""
    sys.path.insert(0, os.path.join(TOP, "tools"))
    return types.SimpleNamespace(**runpy.run_path(os.path.join(TOP, "tools", "make-sample-sheets.py")))


def fifty_cards(s, folder):
    def maker(n):
        x, y = 40 + (n % 10) * 110, 60 + (n // 10) * 130
        rows = [lambda ids, r=r: s.task(ids, f"Task {r} of card {n}") for r in range(4)]
        return lambda ids: s.outline(ids, "TJobslate", f"Card {n}", [row(ids) for row in rows], (x, y, 240, 180), s.YELLOW)

    return s.sheet("bench", "BE0C0050", [maker(n) for n in range(1, 51)], out=folder), [f"^Card {n}$" for n in (1, 25, 50)], 50


def long_card(s, folder):
    def card(ids):
        rows = [s.row(ids, "TListItem", f"Row {r}: a line of some words to lay out") for r in range(5000)]
        return s.outline(ids, "TListCard", "Long", rows, (100, 100, 420, 560), s.WHITE)

    return s.sheet("bench", "BE0C5000", [card], out=folder), ["^Long$"], 1


# The peer's notes for each run, as the line count and frame of each; the sample's are the demo
# sheet's cards, as our first start shows them.
PEER_NOTES = {
    "50 cards": [(4, (40 + (n % 10) * 110, 60 + (n // 10) * 130, 240, 180)) for n in range(50)],
    "5,000 rows": [(5000, (100, 100, 420, 560))],
}


def flat_text(card):
    """A card's rows as lines, indented by a tab per level, or its text."""
    lines = []

    def walk(rows, depth):
        for row in rows:
            lines.append("\t" * depth + row.text)
            walk(row.children, depth + 1)

    walk(card.rows, 0)
    return "\n".join(lines) + "\n" if lines else card.text


def note_lines(count):
    return "".join(f"Row {r}: a line of some words to lay out\n" for r in range(count))


def ended_within(process, seconds):
    """Whether the process ended within the seconds, told the moment it ends (a wait with a timeout looks
    at growing intervals, up to 50 ms apart, and rounds an exit up to the next look)."""
    descriptor = os.pidfd_open(process.pid)
    try:
        poller = select.poll()
        poller.register(descriptor, select.POLLIN)
        ended = poller.poll(seconds * 1000)
    finally:
        os.close(descriptor)
    if ended:
        process.wait()
    return bool(ended)


def slug(name):
    return name.replace(",", "").replace(" ", "-")


class Subject:
    """One program in its own journey (X server, window manager, bus, home): started, timed, measured."""

    def __init__(self, journey, label):
        self.j = journey
        self.label = label
        self.screen = None
        self.first = False  # a first start is being timed

    def close(self):
        if self.screen:
            self.screen.close()

    def expected(self):
        """How many windows show once it is up."""
        raise NotImplementedError

    def content_windows(self):
        """The windows whose content is timed: (x, y, width, height) each."""
        raise NotImplementedError

    def start(self):
        self.j.start(env=self.env())

    def env(self):
        return {}

    def wait_windows(self, timeout=180):
        wait_until(lambda: self.window_count() >= self.expected(), timeout, f"{self.expected()} windows of {self.label}")

    def window_count(self):
        return len(self.j._run(["wmctrl", "-l"], check=False).splitlines())

    def forget(self):
        """Empties the home of the program's settings and data: the next start is a first start."""
        for folder in (self.j.config, self.j.data_home):
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)

    def timed_first_start(self):
        """timed_start of a first start."""
        self.forget()
        self.first = True
        try:
            return self.timed_start()
        finally:
            self.first = False

    def timed_start(self):
        """Seconds from the start to the first window shown and to the windows drawn as they end up."""
        if not self.screen:
            self.screen = Screen(self.j.env["DISPLAY"])
        self.j._run(["xdotool", "mousemove", "1279", "799"], check=False)
        recording = Recording(self.screen, time.monotonic())
        recording.take()
        self.start()
        checks = iter(range(10**9))
        shown = recording.record_until(lambda: next(checks) % 4 == 0 and self.window_count() >= self.expected(), 120)
        if not shown:
            raise RuntimeError(f"{self.label}: its windows did not show")
        drawn_until = time.monotonic() + DRAWING_SECONDS
        recording.record_until(lambda: time.monotonic() > drawn_until, 10**9)
        whole = [(0, 0, self.screen.width, self.screen.height)]
        return recording.first_changed(whole), recording.first_settled(self.content_windows())

    def stop(self):
        """SIGTERM; seconds until it ended (killed after 60 s: None)."""
        sent = time.monotonic()
        self.j._program.send_signal(signal.SIGTERM)
        if not ended_within(self.j._program, 60):
            self.j._program.kill()
            self.j._program.wait()
            return None
        return time.monotonic() - sent

    def measure(self):
        """Memory and the idle processor time, once it has settled (the caller waits)."""
        process = Process(self.j._program.pid)
        return process, process.threads()


class Ours(Subject):
    def __init__(self, journey, make_sheet):
        super().__init__(journey, "ours")
        self.make_sheet = make_sheet
        self.titles = ["^Welcome$", "^Ideas$", "^Notes$"]
        self.windows = 3
        self.card_file = None
        self.notes = None  # the sample's cards as (text, frame), for the peer

    def env(self):
        return {**Journey.quiet_env(), **({"JOBSLATE_WELCOME_CHOICE": "Default"} if self.first else {})}

    def prepare(self):
        j = self.j
        j.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        j.start(env={**self.env(), "JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in self.titles:
            j.wait_window(title, timeout=120)
        self.wait_windows()
        cards = {card.title: card for card in read_sheet(os.path.join(j.sheets, "demo.qxsheet"))}
        self.notes = []
        for window in self.content_windows_named():
            self.notes.append((flat_text(cards[window.title]), (window.x, window.y, window.width, window.height)))
        j.term()
        if self.make_sheet:
            path, self.titles, self.windows = self.make_sheet(sample_sheets(), j.sheets)
            defaults_path = os.path.join(j.config, "Jobslate", "defaults.plist")
            with open(defaults_path, "rb") as file:
                defaults = plistlib.load(file)
            defaults["activeSheet"] = path
            with open(defaults_path, "wb") as file:
                plistlib.dump(defaults, file, fmt=plistlib.FMT_XML)
            self.card_file = max(glob.glob(os.path.join(path, "*.qxcard")), key=os.path.getsize)

    def expected(self):
        return (3 if self.first else self.windows) + 1  # and the sheet browser

    def first_titles(self):
        return ["^Welcome$", "^Ideas$", "^Notes$"] if self.first else self.titles

    def content_windows_named(self):
        return [window for title in self.first_titles() for window in self.j.windows(title)]

    def content_windows(self):
        return [(w.x, w.y, w.width, w.height) for w in self.content_windows_named()]

    def typed_text(self):
        return "\n".join(row.text for row in read_card(self.card_file).rows)

    def click_to_type(self):
        window = self.j.windows(self.titles[0])[0]
        # The end of the first row's text.
        self.j.click_in(window, 300, 52)


class Xpad(Subject):
    def __init__(self, journey, notes):
        super().__init__(journey, "xpad")
        self.notes = notes
        self.card_file = None

    def env(self):
        # Its toolkit would draw through a software OpenGL otherwise (40 MiB of it under Xvfb). It answers no
        # input sync: the harness's clicks do not wait for one.
        return {"GDK_GL": "disable", "QT_LOGGING_RULES": ""}

    def prepare(self):
        """Its own first start (a help window), then the notes in place of its own."""
        j = self.j
        j.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.start()
        wait_until(lambda: self.window_count() >= 1, 180, "xpad's first window")
        time.sleep(1)
        self.stop()
        folder = os.path.join(j.config, "xpad")
        for name in os.listdir(folder):
            if name.startswith(("info-", "content-")):
                os.remove(os.path.join(folder, name))
        for n, (text, (x, y, width, height)) in enumerate(self.notes):
            with open(os.path.join(folder, f"info-BENCH{n:03d}"), "w") as file:
                file.write(f"width {width}\nheight {height}\nx {x}\ny {y}\nhidden 0\ncontent content-BENCH{n:03d}\n")
            with open(os.path.join(folder, f"content-BENCH{n:03d}"), "w") as file:
                file.write(text if isinstance(text, str) else note_lines(text))
        self.card_file = os.path.join(folder, "content-BENCH000")

    def expected(self):
        return 1 if self.first else len(self.notes)

    def content_windows(self):
        return [(w.x, w.y, w.width, w.height) for w in self.j.windows()]

    def typed_text(self):
        with open(self.card_file, errors="replace") as file:
            return file.read()

    def click_to_type(self):
        window = self.j.windows()[0]
        self.j.click_in(window, window.width - 20, 12)  # the end of the first line
        self.j.press("End")


class Process:
    def __init__(self, pid):
        self.pid = pid

    def status(self):
        with open(f"/proc/{self.pid}/status") as file:
            return {key: value.strip() for key, value in (line.split(":", 1) for line in file if ":" in line)}

    def memory(self):
        status = self.status()
        return int(status["VmRSS"].split()[0]) * 1024, int(status["RssAnon"].split()[0]) * 1024

    def threads(self):
        """Per thread: nanoseconds on a processor and voluntary switches (sleeps ended by a wake-up)."""
        threads = {}
        for thread in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{thread}/schedstat") as file:
                    cpu = int(file.read().split()[0])
                with open(f"/proc/{self.pid}/task/{thread}/status") as file:
                    switches = next(int(line.split()[1]) for line in file if line.startswith("voluntary_ctxt_switches"))
            except (FileNotFoundError, ProcessLookupError, StopIteration):
                continue  # a thread that ended meanwhile
            threads[thread] = (cpu, switches)
        return threads


def since(before, after):
    """Processor milliseconds and wake-ups of the threads between two readings (an idle pool thread
    that ended meanwhile leaves out its last moments)."""
    cpu = wakeups = 0
    for thread, (ns, switches) in after.items():
        ns_before, switches_before = before.get(thread, (0, 0))
        cpu += ns - ns_before
        wakeups += switches - switches_before
    return cpu / 1e6, wakeups


def typing(subject, repeat=0):
    """Processor milliseconds from the first of 200 characters typed into the long note until they are
    on disk, and seconds from SIGTERM, a word after, until the program ended, with that word on disk."""
    j = subject.j
    subject.start()
    subject.wait_windows()
    time.sleep(3)
    subject.click_to_type()
    process = Process(j._program.pid)
    before = process.threads()
    text = typed(repeat)
    j._run(["xdotool", "type", "--delay", "12", "--", text])
    wait_until(lambda: text in subject.typed_text(), 60, f"{subject.label}: the typed text on disk", 0.05)
    cpu_ms, _ = since(before, process.threads())
    j._run(["xdotool", "type", "--delay", "12", "--", LAST_WORD])
    time.sleep(0.3)  # the keys are handled, the edit not yet written
    seconds = subject.stop()
    kept = text + LAST_WORD in subject.typed_text()
    return cpu_ms, seconds, kept


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def run(name, program, peer, make_sheet, options):
    """Figures of ours and xpad's (None without it) for one run."""
    with contextlib.ExitStack() as stack:
        subjects = [Ours(stack.enter_context(Journey(name="bench-" + slug(name), program=program)), make_sheet)]
        if peer:
            journey = stack.enter_context(Journey(name="bench-peer-" + slug(name), program=peer))
            subjects.append(Xpad(journey, PEER_NOTES.get(name)))
        stack.callback(lambda: [s.close() for s in subjects])
        subjects[0].prepare()
        if len(subjects) > 1:
            if subjects[1].notes is None:
                subjects[1].notes = subjects[0].notes
            subjects[1].prepare()
        figures = {s.label: {"shown": [], "drawn": [], "first": [], "typing": [], "exit": [], "kept": []} for s in subjects}
        if name == "sample":
            for _ in range(options.repeats):
                for subject in subjects:
                    _, drawn = subject.timed_first_start()
                    subject.stop()
                    figures[subject.label]["first"].append(drawn)
                    print(f"{name}, {subject.label}: first start drawn {drawn if drawn is None else round(drawn, 3)} s", flush=True)
            # The runs below start from a first start's data made as before.
            for subject in subjects:
                subject.forget()
                subject.prepare()
        for _ in range(options.repeats):
            for subject in subjects:
                shown, drawn = subject.timed_start()
                subject.stop()
                figures[subject.label]["shown"].append(shown)
                figures[subject.label]["drawn"].append(drawn)
                print(f"{name}, {subject.label}: first window {shown:.3f} s, drawn {drawn if drawn is None else round(drawn, 3)} s", flush=True)
        for subject in subjects:
            subject.start()
            subject.wait_windows()
            subject.j._run(["xdotool", "mousemove", "1279", "799"], check=False)
        time.sleep(SETTLE_SECONDS)
        readings = [subject.measure() for subject in subjects]
        time.sleep(options.idle)
        for subject, (process, before) in zip(subjects, readings):
            cpu_ms, wakeups = since(before, process.threads())
            rss, anon = process.memory()
            figures[subject.label].update(rss=rss, anon=anon, cpu=cpu_ms, wakeups=wakeups)
            figures[subject.label]["quit"] = subject.stop()
        if name == "5,000 rows":
            for repeat in range(options.typing_repeats):
                for subject in subjects:
                    cpu_ms, seconds, kept = typing(subject, repeat)
                    figures[subject.label]["typing"].append(cpu_ms)
                    figures[subject.label]["exit"].append(seconds)
                    figures[subject.label]["kept"].append(kept)
                    print(f"{name}, {subject.label}: typing {cpu_ms:.0f} ms, exit {seconds} s, kept {kept}", flush=True)
        for label in figures:
            for key in ("shown", "drawn", "first", "typing", "exit"):
                figures[label][key] = median(figures[label][key])
        return figures.get("ours"), figures.get("xpad")


def ratio(ours, peer):
    return f"{ours / peer:.2f}" if ours is not None and peer else "-"


def table(results, options):
    """The measures beside xpad's, as the issue tracks them."""
    def get(run, who, key):
        pair = results.get(run)
        figures = pair and pair[0 if who == "ours" else 1]
        return figures.get(key) if figures else None

    lines = [
        ("second start, first window mapped", "sample", "shown", "s", 1),
        ("second start, the cards drawn with their content", "sample", "drawn", "s", 1),
        ("first start, the cards drawn with their content", "sample", "first", "s", 1),
        ("a note of 5,000 rows, drawn", "5,000 rows", "drawn", "s", 1),
        ("50 notes, every window shown", "50 cards", "drawn", "s", 1),
        ("memory (RSS) at rest, sample data", "sample", "rss", "MiB", MIB),
        ("memory (RSS), the 5,000-row note open", "5,000 rows", "rss", "MiB", MIB),
        ("memory (anonymous), the 5,000-row note open", "5,000 rows", "anon", "MiB", MIB),
        ("memory (RSS), 50 notes each in a window", "50 cards", "rss", "MiB", MIB),
        ("typing 200 characters into the big note: CPU until on disk", "5,000 rows", "typing", "ms", 1),
        ("exit after SIGTERM, sample data, nothing edited", "sample", "quit", "ms", 0.001),
        ("exit after SIGTERM, 50 notes, nothing edited", "50 cards", "quit", "ms", 0.001),
        ("exit after SIGTERM, the 5,000-row note, nothing edited", "5,000 rows", "quit", "ms", 0.001),
        ("exit after SIGTERM right after an edit, last edit on disk", "5,000 rows", "exit", "ms", 0.001),
    ]
    print("| measure | this program | xpad | ratio |")
    print("|---|---|---|---|")
    for label, run, key, unit, scale in lines:
        if run not in results:
            continue
        ours, peer = get(run, "ours", key), get(run, "xpad", key)
        shown = lambda v: "-" if v is None else (f"{v / scale:.2f} s" if unit == "s" else f"{v / scale:.1f} {unit}" if unit == "MiB" else f"{v / scale:.0f} {unit}")
        print(f"| {label} | {shown(ours)} | {shown(peer)} | {ratio(ours, peer)} |")
    if "5,000 rows" in results:
        kept = [all(pair["kept"]) if pair else None for pair in results["5,000 rows"]]
        print(f"last edit on disk after SIGTERM: ours {kept[0]}, xpad {kept[1] if len(kept) > 1 else '-'}")
    print(f"(times: median of {options.repeats} starts each, alternating; typing and exit: median of {options.typing_repeats})")


def as_jobslate(program):
    """The program under the name "jobslate": the executable's name picks the edition and with it the data
    folder, so a build copied under another name (a build to compare with) runs as the same edition."""
    program = os.path.abspath(program)
    if os.path.basename(program) == "jobslate":
        return program
    link = os.path.join(tempfile.mkdtemp(prefix="bench-program-"), "jobslate")
    os.symlink(program, link)
    return link


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--idle", type=float, default=30.0, help="idle seconds measured (30)")
    parser.add_argument("--repeats", type=int, default=5, help="timed starts of each program per run (5)")
    parser.add_argument("--typing-repeats", type=int, default=3, help="typing rounds of each program (3)")
    parser.add_argument("--only", nargs="*", choices=list(GOALS), help="runs to make (all)")
    parser.add_argument("--peer", default=shutil.which("xpad"), help="the peer measured beside (xpad)")
    options = parser.parse_args()
    # The runs' logs, as a journey keeps them.
    os.environ.setdefault("JOURNEY_OUTPUT", tempfile.mkdtemp(prefix="bench-idle-"))
    program = as_jobslate(options.program)
    runs = {"sample": None, "50 cards": fifty_cards, "5,000 rows": long_card}
    results = {}
    for name, make_sheet in runs.items():
        if options.only and name not in options.only:
            continue
        results[name] = run(name, program, options.peer, make_sheet, options)
    print()
    if not options.peer:
        print("xpad is not installed: the goals stand on its figures measured once (PEER_RSS in bench/idle.py)")
    print(f"{'run':<12}{'':<6}{'RSS MiB':>9}{'goal':>7}{'anon MiB':>10}{f'CPU ms/{options.idle:g}s':>13}{'goal':>6}{'wake-ups':>10}")
    for name, (ours, peer) in results.items():
        factor, cpu_goal = GOALS[name]
        peer_rss = peer["rss"] / MIB if peer else PEER_RSS[name]
        cpu_goal = f"{cpu_goal * options.idle / 30.0:.0f}" if cpu_goal is not None else "-"
        for label, figures in (("ours", ours), ("xpad", peer)):
            if not figures:
                continue
            goal = f"{factor * peer_rss:>7.1f}" if label == "ours" else f"{'':>7}"
            print(f"{name if label == 'ours' else '':<12}{label:<6}{figures['rss'] / MIB:>9.1f}{goal}{figures['anon'] / MIB:>10.1f}"
                  f"{figures['cpu']:>13.1f}{cpu_goal if label == 'ours' else '':>6}{figures['wakeups']:>10}")
    print(f"goals: RSS within {', '.join(f'{GOALS[n][0]:g}x' for n in GOALS)} xpad's; idle CPU within the figure shown")
    print()
    table(results, options)


if __name__ == "__main__":
    main()
