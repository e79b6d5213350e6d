"""First start on an empty home: the welcome window is answered "Default" with the mouse, the demo
sheet's cards appear, SIGTERM ends the program cleanly and the sheet folder holds the demo sheet as
shipped, byte for byte (showing it changed nothing). With no logging rule set, the program writes nothing
on the terminal. A second start shows the same cards, reads and saves the sheet once and ends, and the
demo sheet is still as shipped."""

import os

from journey import LEAK_CHECK_DIED, Journey

DEMO_CARDS = ("Welcome", "Ideas", "Notes")
SHIPPED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "Sheets", "demo.qxsheet")


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def assert_as_shipped(demo):
    names = sorted(os.listdir(SHIPPED))
    assert sorted(os.listdir(demo)) == names, f"the demo sheet holds {sorted(os.listdir(demo))}"
    changed = [n for n in names if contents(os.path.join(demo, n)) != contents(os.path.join(SHIPPED, n))]
    assert not changed, f"the program rewrote {changed} of the demo sheet"


with Journey() as j:
    with j.step("start the program on an empty home"):
        j.start(env=j.quiet_env())
        welcome = j.wait_window("^Jobslate$", timeout=120)
        j.activate(welcome)
        j.screenshot("welcome")

    with j.step('choose "Default" and press Next'):
        j.click_accessible("^Default", role="list item")
        j.click_accessible("^Next$", role="push button")
        j.wait_no_window("^Jobslate$")

    with j.step("the demo sheet's cards appear"):
        for title in DEMO_CARDS:
            j.wait_window(f"^{title}$", timeout=60)
        j.screenshot("demo sheet")

    with j.step("SIGTERM ends the program cleanly"):
        j.term()

    with j.step("the terminal stayed quiet"):
        # The leak checker's own death at exit is the tool's, said by the journey already.
        written = LEAK_CHECK_DIED.sub("", j.output()).strip()
        assert written == "", f"the program wrote:\n{written[-3000:]}"

    with j.step("the sheet folder holds the demo sheet"):
        demo = os.path.join(j.sheets, "demo.qxsheet")
        assert os.path.isfile(os.path.join(demo, "info.plist")), f"no demo sheet in {j.sheets}"
        cards = [name for name in os.listdir(demo) if name.endswith(".qxcard")]
        assert len(cards) == len(DEMO_CARDS), f"the demo sheet holds {cards}"
        assert_as_shipped(demo)

    with j.step("a second start shows the demo sheet, reads and saves it once, and SIGTERM ends it"):
        j.start()
        for title in DEMO_CARDS:
            j.wait_window(f"^{title}$", timeout=60)
        j.wait_output(r"launched: read and saved once: .*/demo\.qxsheet", timeout=120)
        j.term()

    with j.step("the demo sheet is still as shipped"):
        assert_as_shipped(demo)
