#!/usr/bin/env python3
"""Draws the 2x images of each theme's task check box and disclosure triangle beside their 1x images
(resources/themes/<theme>.qxtheme/<name>@2x.png, RGBA): the same shapes and colours as the 1x bitmaps,
drawn smooth at twice their size. Shapes are drawn four times larger again and scaled down. Needs
ImageMagick's convert (Debian's imagemagick). Run from the repository's top folder."""
import glob
import os
import subprocess

SCALE = 8  # points to drawing pixels: 2x, drawn 4 times larger

BORDER = 'rgb(110,110,110)'
CHECK = 'rgb(30,30,30)'
TRIANGLE = 'rgb(80,80,80)'


def s(value):
    return round(value * SCALE, 2)


def box(checked):
    # A white square with a grey edge inside the 14-point image, a dark tick when checked.
    draw = ['-fill', 'white', '-stroke', BORDER, '-strokewidth', str(s(1)),
            '-draw', f'rectangle {s(1.5)},{s(1.5)} {s(12.5)},{s(12.5)}']
    if checked:
        draw += ['-fill', 'none', '-stroke', CHECK, '-strokewidth', str(s(1.8)),
                 '-draw', f'polyline {s(2.8)},{s(6.8)} {s(5.8)},{s(10.2)} {s(10.9)},{s(3.9)}']
    return 14, draw


def triangle(open_):
    # Pointing right while closed, down while open, in the 11-point image.
    points = ((2.5, 2), (9.5, 5.5), (2.5, 9)) if not open_ else ((2, 2.5), (9, 2.5), (5.5, 9.5))
    polygon = ' '.join(f'{s(x)},{s(y)}' for x, y in points)
    return 11, ['-fill', TRIANGLE, '-stroke', 'none', '-draw', f'polygon {polygon}']


SHAPES = {
    'checkBoxOff': box(False),
    'checkBoxOn': box(True),
    'disclosureOff': triangle(False),
    'disclosureOn': triangle(True),
}

for theme in sorted(glob.glob('resources/themes/*.qxtheme')):
    for name, (points, draw) in SHAPES.items():
        if not os.path.exists(os.path.join(theme, f'{name}.png')):
            continue
        size = s(points)
        target = os.path.join(theme, f'{name}@2x.png')
        subprocess.run(['convert', '-size', f'{size}x{size}', 'xc:none', *draw,
                        '-resize', f'{points * 2}x{points * 2}', '-define', 'png:color-type=6', target],
                       check=True)
        print(target)
