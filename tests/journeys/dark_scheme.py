"""A dark desktop. With a dark colour scheme (KDE's Breeze Dark colours, which Qt reads itself), the
demo's cards keep their own colours and their rows' text stays readable on them: the text of a row
measures at least 4.5:1 against the card around it, as it does with a light scheme, and so do the
sheet browser's group headers against the browser."""

import os

from journey import DASHBOARD_HEADERS, Journey, dashboard_headers_read, pixels, luminance, text_contrast, until_holds

# Breeze Dark's colours, as KDE writes them.
KDEGLOBALS = """[General]
ColorScheme=BreezeDark

[Colors:Window]
BackgroundNormal=32,35,38
ForegroundNormal=252,252,252

[Colors:View]
BackgroundNormal=20,22,24
ForegroundNormal=252,252,252

[Colors:Button]
BackgroundNormal=41,44,48
ForegroundNormal=252,252,252

[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
"""


with Journey() as j:
    with j.step("start with a dark colour scheme and the demo sheet"):
        os.makedirs(j.config, exist_ok=True)
        with open(os.path.join(j.config, "kdeglobals"), "w") as file:
            file.write(KDEGLOBALS)
        j.start(env={"JOBSLATE_WELCOME_CHOICE": "Default", "QT_QPA_PLATFORMTHEME": "kde",
                     "KDE_SESSION_VERSION": "5", "XDG_CURRENT_DESKTOP": "KDE"})
        welcome = j.wait_window("^Welcome$", timeout=120)
        j.activate(welcome)

    with j.step("the desktop's scheme is dark: Preferences shows on a dark background"):
        j.press("ctrl+comma")
        preferences = j.wait_window("^Preferences$", timeout=60)

        def dark_preferences():
            shot = j.screenshot("preferences")
            corner = pixels(shot, (preferences.x + 4, preferences.y + preferences.height - 12, 8, 8))
            assert max(luminance(p) for p in corner) < 0.1, f"Preferences is not dark: {corner[0]}"

        until_holds(dark_preferences)
        j.press("Escape")
        j.wait_no_window("^Preferences$", timeout=30)
        j.activate(welcome)

    with j.step("a row's text reads at least 4.5:1 against its card"):
        row = j.find_text("^Press Return to add a task")
        x, y, width, height = j.extents(row)
        shot = j.screenshot("dark scheme")
        # The row's first words, clear of the caret and the row's end.
        background, text, ratio = text_contrast(shot, (x + 2, y, min(width, 160), height))
        print(f"row text {text} on {background}: {ratio:.2f}:1")
        assert ratio >= 4.5, f"the row's text {text} on its card {background} reads {ratio:.2f}:1"

    with j.step("the sheet browser's group headers read at least 4.5:1 against it"):
        j.wait_window("^Sheets$")
        until_holds(lambda: dashboard_headers_read(j, DASHBOARD_HEADERS))

    with j.step("Ctrl+Q ends the program"):
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
