"""A dark desktop. With a dark colour scheme (KDE's Breeze Dark colours, which Qt reads itself), the
demo's cards keep their own colours and their rows' text stays readable on them: the text of a row
measures at least 4.5:1 against the card around it, as it does with a light scheme."""

import os
import subprocess

from journey import Journey, until_holds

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


def pixels(path, box):
    """The (red, green, blue) pixels of the box (x, y, width, height) of the screenshot."""
    x, y, width, height = box
    out = subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
        capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def text_contrast(path, box):
    """The contrast ratio of a box's text against its background: the background is the most common
    colour, the text the colour farthest from it in luminance among at least a few pixels."""
    found = pixels(path, box)
    counts = {}
    for pixel in found:
        counts[pixel] = counts.get(pixel, 0) + 1
    background = max(counts, key=counts.get)
    inked = [pixel for pixel, count in counts.items() if count >= 3]
    text = max(inked, key=lambda pixel: abs(luminance(pixel) - luminance(background)))
    light, dark = sorted((luminance(background), luminance(text)), reverse=True)
    return background, text, (light + 0.05) / (dark + 0.05)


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

    with j.step("Ctrl+Q ends the program"):
        j.press("ctrl+q")
        j.wait_exit(timeout=60, expect=0)
