"""On GNOME's Wayland session (its compositor on a headless monitor, XWayland offered, no
QT_QPA_PLATFORM set), the program runs through XWayland: its windows are X11 windows the compositor
manages, the sheet browser stands at the screen's edge, and a card moved and the program restarted
comes back where it was. The compositor keeps the browser on every desktop and above other windows. With an activation hot key set, the program binds it through the desktop's
shortcut portal (a stand-in here): a session, then the key as the preferred trigger. The portal's
activation does what the hot key does: it hides the program while it is in front and brings it back.
A portal that registers only the session's shortcuts and binds none (as Plasma 5.27's does) still
gets the key with the session, and the key is grabbed through XWayland as well; a portal that never
opens a session leaves the hot key to that grab. A key grabbed through XWayland cannot reach a hidden
program, so there it only brings the program forward and never hides it."""

from journey import WAYLAND_SCREEN, Journey, stored_frames, wait_until

# Ctrl+Alt+J as the settings keep it: a Qt key and Qt's modifier flags.
HOT_KEY = {"keyCode": 0x4A, "modifierFlags": 0x04000000 | 0x08000000}
PLACE = (504, 296)  # on the 8-point grid, so snapping keeps it

with Journey(desktop="gnome-wayland") as j:
    width, height = map(int, WAYLAND_SCREEN.split("x"))

    with j.step("start the program with the demo sheet: its windows come through XWayland"):
        j.start_shortcuts_portal()
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        card = j.wait_window("^Welcome$", timeout=120)
        sheets = j.wait_window("^Sheets$", timeout=60)
        j.screenshot("started")

    with j.step("the sheet browser stands at the screen's edge"):
        assert sheets.x == 0 or sheets.x + sheets.width == width, f"the browser is not at an edge: {sheets}"

    with j.step("the compositor keeps the browser on every desktop and above other windows"):
        hints = j._run(["xprop", "-id", str(sheets.id), "_NET_WM_DESKTOP", "_NET_WM_STATE"])
        assert "_NET_WM_DESKTOP(CARDINAL) = 4294967295" in hints, hints
        assert "_NET_WM_STATE_ABOVE" in hints, hints

    with j.step("the card is moved"):
        moved_from = stored_frames(j.sheets)
        j._run(["xdotool", "windowmove", str(card.id), str(PLACE[0]), str(PLACE[1])])
        wait_until(lambda: (j.wait_window("^Welcome$").x, j.wait_window("^Welcome$").y) == PLACE, 30,
                   f"the card at {PLACE}")
        wait_until(lambda: stored_frames(j.sheets) != moved_from, 30, "the moved card saved")

    with j.step("an activation hot key is set and the program restarted: the card is where it was"):
        j.term()
        j.set_defaults(activationHotKey=HOT_KEY)
        j.start()
        wait_until(lambda: j.windows("^Welcome$") and (j.windows("^Welcome$")[0].x, j.windows("^Welcome$")[0].y)
                   == PLACE, 120, f"the card back at {PLACE}")

    with j.step("the hot key is bound through the portal: a session, then Ctrl+Alt+J as the preferred trigger"):
        wait_until(lambda: [c["method"] for c in j.portal_calls()] == ["CreateSession", "BindShortcuts"], 60,
                   "CreateSession and BindShortcuts")
        created, bound = j.portal_calls()
        assert bound["session"] == created["session"], bound
        [shortcut] = bound["shortcuts"]
        assert shortcut["preferred_trigger"] == "CTRL+ALT+j", shortcut
        assert shortcut["description"], shortcut

    with j.step("the portal's activation hides the program in front and brings it back"):
        j.activate(j.wait_window("^Welcome$"))
        wait_until(lambda: j.accessible_windows("STATE_ACTIVE"), 30, "the program in front")
        j.activate_shortcut(shortcut["id"])
        j.wait_no_window("^Welcome$", timeout=30)
        wait_until(lambda: not j.accessible_windows("STATE_ACTIVE"), 30, "the program no longer in front")
        j.activate_shortcut(shortcut["id"])
        j.wait_window("^Welcome$", timeout=30)
        j.screenshot("back")

    with j.step("a portal that binds only the session's shortcuts: the key is passed with the session and "
                "grabbed as well, and the portal's activation brings the program forward without hiding it"):
        j.term()
        j._run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                "/org/freedesktop/portal/desktop", "org.jobslate.StandIn.BehaveAs", "string:plasma-5.27"])
        j.start()
        j.wait_output("the desktop did not bind CTRL\\+ALT\\+j; hot keys are grabbed on the display instead",
                      timeout=60)
        created = [c for c in j.portal_calls() if c["method"] == "CreateSession"][-1]
        assert [s["preferred_trigger"] for s in created["shortcuts"]] == ["CTRL+ALT+j"], created
        j.activate(j.wait_window("^Welcome$", timeout=60))
        wait_until(lambda: j.accessible_windows("STATE_ACTIVE"), 30, "the program in front")
        j.activate_shortcut(shortcut["id"])
        j.wait_output("activation hot key: brought forward, not hidden", timeout=30)
        assert j.windows("^Welcome$"), "the card was hidden"

    with j.step("a portal that never opens a session: after a wait the hot key is grabbed through XWayland, "
                "and pressed in front it keeps the program there"):
        j.term()
        j._run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                "/org/freedesktop/portal/desktop", "org.jobslate.StandIn.Silence"])
        j.start()
        j.wait_output("hot keys are grabbed on the display instead", timeout=60)
        j.activate(j.wait_window("^Welcome$", timeout=60))
        wait_until(lambda: j.accessible_windows("STATE_ACTIVE"), 30, "the program in front")
        j.press("ctrl+alt+j")
        j.wait_output("activation hot key: brought forward, not hidden", timeout=30)
        assert j.windows("^Welcome$"), "the card was hidden"

    with j.step("SIGTERM ends it cleanly"):
        j.term()
