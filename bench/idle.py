"""Memory and idle CPU of the running program, under Xvfb and openbox as the journeys run it.

Usage: python3 bench/idle.py PROGRAM [--idle SECONDS] [--only NAME ...] [--peer XPAD]

Three runs, each on its own scratch home: the demo sheet of a first start ("sample"), a sheet of 50
cards with a window each ("50 cards") and a sheet with one card of 5,000 rows ("5,000 rows"). Each run
waits for the windows, lets the program settle, then reads its resident and anonymous memory and the
processor time and wake-ups of all its threads over the idle seconds.

The same runs are made with xpad, a notes program with a window per note, on the same data (its own
first start; 50 notes of four lines; one note of 5,000 lines), drawing without OpenGL as this program
does. The memory goals are its figures of this run times a factor; without xpad, its figures as
measured once on this kind of machine stand in."""

import argparse
import os
import plistlib
import runpy
import shutil
import signal
import sys
import tempfile
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TOP, "tests", "journeys"))

from journey import Journey, wait_until  # noqa: E402

MIB = 1024 * 1024
SETTLE_SECONDS = 20  # launch work, the caret, the spelling dictionary (10 s) and window buffers (5 s more) are at rest

# What each run should stay within: a factor of the peer's resident memory, and processor time over 30
# idle seconds (ms).
GOALS = {"sample": (1.2, 20), "50 cards": (1.0, None), "5,000 rows": (1.5, None)}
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


# The peer's notes for each run, as the line count of each; none for its own first start.
PEER_NOTES = {"sample": None, "50 cards": [4] * 50, "5,000 rows": [5000]}


def slug(name):
    return name.replace(",", "").replace(" ", "-")


def run_peer(name, peer, idle_seconds):
    with Journey(name="bench-peer-" + slug(name), program=peer) as j:
        notes = PEER_NOTES[name]
        if notes:
            folder = os.path.join(j.config, "xpad")
            os.makedirs(folder)
            for n, lines in enumerate(notes):
                x, y = 40 + (n % 10) * 110, 60 + (n // 10) * 130
                with open(os.path.join(folder, f"info-BENCH{n:03d}"), "w") as file:
                    file.write(f"width 240\nheight 180\nx {x}\ny {y}\nhidden 0\ncontent content-BENCH{n:03d}\n")
                with open(os.path.join(folder, f"content-BENCH{n:03d}"), "w") as file:
                    file.write("".join(f"Row {r}: a line of some words to lay out\n" for r in range(lines)))
        # Its toolkit would draw through a software OpenGL otherwise (40 MiB of it under Xvfb).
        j.start(env={"GDK_GL": "disable"})
        wait_until(lambda: len(j.windows()) >= len(notes or [1]), 180, "the peer's windows")
        figures = measure(j, idle_seconds)
        j._program.send_signal(signal.SIGTERM)
        j._program.wait(30)
        return figures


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


def measure(j, idle_seconds):
    process = Process(j._program.pid)
    j._run(["xdotool", "mousemove", "1279", "799"], check=False)
    time.sleep(SETTLE_SECONDS)
    before = process.threads()
    time.sleep(idle_seconds)
    cpu_ms, wakeups = since(before, process.threads())
    rss, anon = process.memory()
    return rss, anon, cpu_ms, wakeups


def run(name, program, idle_seconds, make_sheet):
    with Journey(name="bench-" + slug(name), program=program) as j:
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        for title in ("^Welcome$", "^Ideas$", "^Notes$"):
            j.wait_window(title, timeout=120)
        windows = 3
        if make_sheet:
            j.term()
            path, titles, windows = make_sheet(sample_sheets(), j.sheets)
            defaults_path = os.path.join(j.config, "Jobslate", "defaults.plist")
            with open(defaults_path, "rb") as file:
                defaults = plistlib.load(file)
            defaults["activeSheet"] = path
            with open(defaults_path, "wb") as file:
                plistlib.dump(defaults, file, fmt=plistlib.FMT_XML)
            j.start()
            for title in titles:
                j.wait_window(title, timeout=180)
        wait_until(lambda: len(j.windows()) >= windows, 180, f"{windows} windows")
        figures = measure(j, idle_seconds)
        j.term()
        return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--idle", type=float, default=30.0, help="idle seconds measured (30)")
    parser.add_argument("--only", nargs="*", choices=list(GOALS), help="runs to make (all)")
    parser.add_argument("--peer", default=shutil.which("xpad"), help="the peer measured beside (xpad)")
    options = parser.parse_args()
    # The runs' logs, as a journey keeps them.
    os.environ.setdefault("JOURNEY_OUTPUT", tempfile.mkdtemp(prefix="bench-idle-"))
    runs = {"sample": None, "50 cards": fifty_cards, "5,000 rows": long_card}
    rows = []
    for name, make_sheet in runs.items():
        if options.only and name not in options.only:
            continue
        ours = run(name, os.path.abspath(options.program), options.idle, make_sheet)
        peer = run_peer(name, options.peer, options.idle) if options.peer else None
        rows.append((name, ours, peer))
    print()
    if not options.peer:
        print("xpad is not installed: the goals stand on its figures measured once (PEER_RSS in bench/idle.py)")
    print(f"{'run':<12}{'':<6}{'RSS MiB':>9}{'goal':>7}{'anon MiB':>10}{f'CPU ms/{options.idle:g}s':>13}{'goal':>6}{'wake-ups':>10}")
    for name, ours, peer in rows:
        factor, cpu_goal = GOALS[name]
        peer_rss = peer[0] / MIB if peer else PEER_RSS[name]
        cpu_goal = f"{cpu_goal * options.idle / 30.0:.0f}" if cpu_goal is not None else "-"
        rss, anon, cpu_ms, wakeups = ours
        print(f"{name:<12}{'ours':<6}{rss / MIB:>9.1f}{factor * peer_rss:>7.1f}{anon / MIB:>10.1f}{cpu_ms:>13.1f}{cpu_goal:>6}{wakeups:>10}")
        if peer:
            rss, anon, cpu_ms, wakeups = peer
            print(f"{'':<12}{'xpad':<6}{rss / MIB:>9.1f}{'':>7}{anon / MIB:>10.1f}{cpu_ms:>13.1f}{'':>6}{wakeups:>10}")
    print(f"goals: RSS within {', '.join(f'{GOALS[n][0]:g}x' for n in GOALS)} xpad's; idle CPU within the figure shown")


if __name__ == "__main__":
    main()
