"""On an X11 desktop (no Wayland session) the activation hot key is grabbed on the display: pressed while
the program is in front it hides the program, pressed again it brings it back. No desktop portal is asked."""

from journey import Journey, wait_until

# Ctrl+Alt+J as the settings keep it: a Qt key and Qt's modifier flags.
HOT_KEY = {"keyCode": 0x4A, "modifierFlags": 0x04000000 | 0x08000000}

with Journey() as j:
    with j.step("start with the demo sheet, set an activation hot key and start again"):
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default"})
        j.wait_window("^Welcome$", timeout=120)
        j.term()
        j.set_defaults(activationHotKey=HOT_KEY)
        # A portal on the bus, which an X11 session must leave alone.
        j.start_shortcuts_portal()
        j.start()
        j.wait_window("^Welcome$", timeout=120)

    with j.step("the hot key hides the program in front and brings it back"):
        j.activate(j.wait_window("^Welcome$"))
        wait_until(lambda: j.accessible_windows("STATE_ACTIVE"), 30, "the program in front")
        j.press("ctrl+alt+j")
        j.wait_no_window("^Welcome$", timeout=30)
        wait_until(lambda: not j.accessible_windows("STATE_ACTIVE"), 30, "the program no longer in front")
        j.press("ctrl+alt+j")
        j.wait_window("^Welcome$", timeout=30)
        j.screenshot("back")
        assert not j.portal_calls(), f"the portal was asked on X11: {j.portal_calls()}"

    with j.step("SIGTERM ends it cleanly"):
        j.term()
