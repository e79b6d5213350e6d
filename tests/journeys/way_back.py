"""No state without a way back. With dashboard mode on, a person clicks the backdrop beside the cards: the
program steps aside, as the mode means. A second start brings back every card of the sheet and the
sheet browser, over the backdrop."""

from journey import Journey, wait_until

with Journey() as j:
    with j.step("a first start with the demo sheet, then dashboard mode on"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        j.wait_window("^Welcome$", timeout=120)
        j.wait_window("^Notes$", timeout=60)
        j.term()
        j.set_defaults(dashboardMode=True, animateDashboardTransitions=False)
        j.start()
        j.wait_window("^Welcome$", timeout=120)
        j.wait_window("^Notes$", timeout=60)
        j.wait_window("^Sheets$", timeout=60)
        j.screenshot("dashboard mode")

    with j.step("a click on the backdrop beside the cards"):
        point = wait_until(j.backdrop_point, 30, "a place on the backdrop")
        mark = j.mark()
        j.click(*point)
        j.wait_output("stepped aside for the other programs", timeout=60, after=mark)
        j.screenshot("after the backdrop click")

    with j.step("a second start brings back every card and the sheet browser"):
        j.second_start()
        for title in ("^Welcome$", "^Notes$", "^Sheets$"):
            j.wait_window(title, timeout=30)
        j.screenshot("back")

    with j.step("SIGTERM ends it cleanly"):
        j.term()
