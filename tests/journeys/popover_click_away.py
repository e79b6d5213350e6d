"""A task's pop-over is left by a click into another card: the pop-over closes, and the keys stay in the
card clicked, so what is typed next lands there and not back in the task's row."""

from journey import Journey, wait_until

with Journey() as j:
    with j.step("start the program with the demo sheet"):
        welcome, _ = j.start_demo()
        j.activate(welcome)

    with j.step("Ctrl+I in a task row opens its pop-over, a window above the card"):
        j.click_text("^Press Return to add a task")
        j.press("ctrl+i")
        wait_until(lambda: len(j.windows("^Welcome$")) == 2, 30, "the pop-over")

    with j.step("a click into the note closes it; typing goes into the note"):
        j.click_text("^A note card holds")
        wait_until(lambda: len(j.windows("^Welcome$")) == 1, 30, "the pop-over closed")
        j.wait_active("^Notes$")
        j.type("XYZ")
        j.find_text("XYZ$")
        j.screenshot("typed into the note")
        assert not j.accessible_texts("^Press Return to add a task.*XYZ"), "the typing went into the task's row"

    with j.step("SIGTERM ends it cleanly"):
        j.term()
