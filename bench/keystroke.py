"""What a keystroke costs in a card of 10 rows and in one of 5,000, and what quitting costs with that card
open, the release program under Xvfb and openbox as the journeys run it.

Usage: python3 bench/keystroke.py PROGRAM [--rows 10 5000] [--repeats N] [--perf FILE]

For each card size, on its own scratch home: the program opens a sheet holding one card of that many
rows; 200 characters are typed at the end of its first row and the processor time of all its threads
is read from the first key until the file on disk has them (per keystroke: that over 200). Then it is
started again and ended with SIGTERM twice: once with nothing edited, and once right after one more
word typed, which must be on disk; each exit's processor time runs from the signal to the end.
Medians over the repeats; the last column is the ratio of the biggest card to the smallest.
--perf FILE records the typing into the biggest card with `perf record` (DWARF call graphs) into FILE."""

import argparse
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import idle  # noqa: E402
from journey import Journey, wait_until  # noqa: E402


def card_of(rows):
    def make(s, folder):
        def card(ids):
            lines = [s.row(ids, "TListItem", f"Row {r}: a line of some words to lay out") for r in range(rows)]
            return s.outline(ids, "TListCard", "Long", lines, (100, 100, 420, 560), s.WHITE)

        return s.sheet("bench", "BE0C%04d" % (rows % 10000), [card], out=folder), ["^Long$"], 1

    return make


def stop(subject):
    """SIGTERM; the seconds until it ended and the processor milliseconds of all its threads meanwhile."""
    process = subject.j._program
    before, _ = idle.since({}, idle.Process(process.pid).threads())
    sent = time.monotonic()
    process.send_signal(signal.SIGTERM)
    descriptor = os.pidfd_open(process.pid)
    try:
        select.select([descriptor], [], [], 60)
    finally:
        os.close(descriptor)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - sent
    process.returncode = os.waitstatus_to_exitcode(status)
    return seconds, (usage.ru_utime + usage.ru_stime) * 1000 - before


def measure(subject, repeat, perf=None):
    """Processor ms per keystroke until on disk, seconds to exit with nothing to save, and seconds to exit
    right after an edit, with whether that edit is on disk."""
    j = subject.j
    subject.start()
    subject.wait_windows()
    time.sleep(3)
    subject.click_to_type()
    process = idle.Process(j._program.pid)
    recorder = None
    if perf:
        recorder = subprocess.Popen(["perf", "record", "--call-graph", "dwarf,32768", "-F", "500", "-q", "-o", perf, "-p", str(j._program.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
    before = process.threads()
    text = idle.typed(repeat)
    j._run(["xdotool", "type", "--delay", "12", "--", text])
    wait_until(lambda: text in subject.typed_text(), 60, "the typed text on disk", 0.05)
    cpu_ms, _ = idle.since(before, process.threads())
    if recorder:
        recorder.send_signal(2)
        recorder.wait()
    subject.stop()
    subject.start()
    subject.wait_windows()
    time.sleep(3)
    clean_exit = stop(subject)
    subject.start()
    subject.wait_windows()
    time.sleep(3)
    subject.click_to_type()
    word = idle.LAST_WORD + chr(ord("a") + repeat)  # its own each round
    j._run(["xdotool", "type", "--delay", "12", "--", word])
    time.sleep(0.3)  # the keys are handled, the edit not yet written
    edited_exit = stop(subject)
    kept = word in subject.typed_text()
    return cpu_ms / len(text), clean_exit, edited_exit, kept


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--rows", type=int, nargs="*", default=[10, 5000])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--perf", help="perf record of the typing into the biggest card, into this file")
    options = parser.parse_args()
    os.environ.setdefault("JOURNEY_OUTPUT", tempfile.mkdtemp(prefix="bench-typing-"))
    program = idle.as_jobslate(options.program)
    results = {}
    for rows in options.rows:
        with Journey(name=f"bench-typing-{rows}", program=program) as j:
            subject = idle.Ours(j, card_of(rows))
            subject.prepare()
            figures = []
            for repeat in range(options.repeats):
                perf = options.perf if rows == max(options.rows) and repeat == options.repeats - 1 else None
                key, (clean, clean_cpu), (edited, edited_cpu), kept = measure(subject, repeat, perf)
                figures.append((key, clean_cpu, edited_cpu, clean * 1000, edited * 1000, kept))
                print(f"{rows} rows: {key:.2f} ms a key; exit {clean_cpu:.0f} ms CPU ({clean * 1000:.0f} ms); "
                      f"exit after an edit {edited_cpu:.0f} ms CPU ({edited * 1000:.0f} ms), kept {kept}", flush=True)
            results[rows] = [idle.median([f[i] for f in figures]) for i in range(5)] + [all(f[5] for f in figures)]
    smallest, biggest = min(results), max(results)
    print()
    print(f"| measure | {' | '.join(f'{rows} rows' for rows in results)} | ratio |")
    print(f"|---|{'---|' * len(results)}---|")
    names = ["CPU a keystroke, until on disk (ms)", "CPU from SIGTERM to exit, nothing edited (ms)",
             "CPU from SIGTERM to exit right after an edit (ms)", "SIGTERM to exit, nothing edited (wall ms)",
             "SIGTERM to exit right after an edit (wall ms)"]
    for i, name in enumerate(names):
        cells = " | ".join(f"{results[rows][i]:.{2 if i == 0 else 0}f}" for rows in results)
        print(f"| {name} | {cells} | {results[biggest][i] / max(results[smallest][i], 1e-9):.2f} |")
    print(f"the edit right before SIGTERM on disk: {', '.join(f'{rows} rows {results[rows][5]}' for rows in results)}")
    print(f"(medians of {options.repeats}; wall times swing with the machine's load, the CPU figures much less)")


if __name__ == "__main__":
    main()
