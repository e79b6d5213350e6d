"""On GNOME's Wayland session a person may run the program on Wayland itself
(QT_QPA_PLATFORM=wayland). There the compositor places every window: the program starts, shows its
card and its sheet browser as windows of the desktop, keeps every frame its card files store unchanged
(none is known there), and ends cleanly on SIGTERM. The next start through XWayland finds the cards
where they were."""

from journey import Journey, stored_frames, wait_until

with Journey(desktop="gnome-wayland") as j:
    with j.step("a first start through XWayland makes the demo sheet; its card is moved"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        card = j.wait_window("^Welcome$", timeout=120)
        j._run(["xdotool", "windowmove", str(card.id), "520", "312"])
        moved_from = stored_frames(j.sheets)
        wait_until(lambda: j.wait_window("^Welcome$").x == 520, 30, "the card moved")
        wait_until(lambda: stored_frames(j.sheets) != moved_from, 30, "the moved card saved")
        j.term()
        before = stored_frames(j.sheets)
        assert before and all(before.values()), before

    with j.step("on Wayland itself the program shows its card and its sheet browser"):
        j.start(env={"QT_QPA_PLATFORM": "wayland"})
        wait_until(lambda: {"Welcome", "Sheets"} <= j.accessible_windows("STATE_SHOWING"), 120,
                   "the card and the browser shown")
        assert not j.windows("^(Welcome|Sheets)$"), "the windows came through XWayland"
        # The compositor's first configure has come: the card has a size of its own.
        wait_until(lambda: all(j.extents(w)[2] > 0 for w in j.accessible_elements("^Welcome$", "frame")), 30,
                   "the card configured")

    with j.step("SIGTERM ends it cleanly, and every stored frame is unchanged"):
        j.term()
        assert stored_frames(j.sheets) == before, (stored_frames(j.sheets), before)

    with j.step("the next start through XWayland puts the card where it was"):
        j.start()
        wait_until(lambda: j.windows("^Welcome$") and j.windows("^Welcome$")[0].x == 520, 120,
                   "the card back at 520")
        j.term()
