#!/usr/bin/env python3
"""Draws the icons of link and mail rows (32 x 32 PNG, RGBA): resources/images/HyperLink.png for links
of the program's own scheme, and resources/icons/text-html.png and internet-mail.png, used where the
desktop's icon theme has no icon of that name. Shapes are drawn four times larger and scaled down, so
their edges are smooth. Needs ImageMagick's convert (Debian's imagemagick). Run from the repository's
top folder."""
import os
import subprocess

SIZE = 32
SCALE = 4


def s(value):
    return value * SCALE


def chain(ink):
    """Two rounded links across each other, rising to the right."""
    draw = ['-fill', 'none', '-stroke', ink, '-strokewidth', str(s(2.6))]
    for cx, cy in ((12, 20), (20, 12)):
        draw += ['-draw', f'translate {s(cx)},{s(cy)} rotate -45 roundrectangle {s(-7)},{s(-3.5)} '
                          f'{s(7)},{s(3.5)} {s(3.5)},{s(3.5)}']
    return draw


SHAPES = {
    # A white chain on a blue disc.
    'images/HyperLink.png': ['-fill', '#2f6fd6', '-draw', f'circle {s(16)},{s(16)} {s(16)},{s(1)}'] + chain('white'),
    # A globe: a blue disc with white meridians and parallels.
    'icons/text-html.png': ['-fill', '#3b82c4', '-draw', f'circle {s(16)},{s(16)} {s(16)},{s(2)}',
                            '-fill', 'none', '-stroke', 'white', '-strokewidth', str(s(1.4)),
                            '-draw', f'ellipse {s(16)},{s(16)} {s(6)},{s(13.5)} 0,360',
                            '-draw', f'line {s(16)},{s(2.5)} {s(16)},{s(29.5)}',
                            '-draw', f'line {s(2.5)},{s(16)} {s(29.5)},{s(16)}',
                            '-draw', f'line {s(5)},{s(9)} {s(27)},{s(9)}',
                            '-draw', f'line {s(5)},{s(23)} {s(27)},{s(23)}'],
    # An envelope: a light body with a dark outline and flap.
    'icons/internet-mail.png': ['-fill', '#f4f4f0', '-stroke', '#4a4a4a', '-strokewidth', str(s(1.4)),
                                '-draw', f'roundrectangle {s(3)},{s(7)} {s(29)},{s(25)} {s(2)},{s(2)}',
                                '-fill', 'none',
                                '-draw', f'polyline {s(3.5)},{s(8)} {s(16)},{s(17.5)} {s(28.5)},{s(8)}'],
}


def main():
    for relative, shape in SHAPES.items():
        path = os.path.join('resources', relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        big = s(SIZE)
        command = ['convert', '-size', f'{big}x{big}', 'xc:none'] + shape
        command += ['-filter', 'Box', '-resize', f'{SIZE}x{SIZE}', '-strip', f'PNG32:{path}']
        subprocess.run(command, check=True)


if __name__ == '__main__':
    main()
