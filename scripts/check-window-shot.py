#!/usr/bin/env python3
"""Checks a screenshot (binary PPM) at the points a program named: the map's land colour
around "land X Y", the box's black line within two pixels of "box X Y".
    check-window-shot.py SHOT.ppm POINTS.txt"""

import sys

LAND = (245, 240, 220)  # the map's land
BOX = (0, 0, 0)         # the box's line


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:]

    def at(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return None
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])
    return at


def near(a, b, tolerance):
    return a is not None and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main(shot, points_file):
    at = read_ppm(shot)
    points = {}
    with open(points_file) as f:
        for line in f:
            name, *values = line.split()
            points[name] = [int(v) for v in values]
    problems = []
    x, y = points["land"]
    # Most of a small square: a line or a name may cross the point itself.
    square = [at(x + dx, y + dy) for dx in range(-3, 4) for dy in range(-3, 4)]
    land = sum(near(p, LAND, 12) for p in square)
    if land < len(square) // 2:
        problems.append(f"land at ({x}, {y}) is {at(x, y)}, not {LAND}")
    x, y = points["box"]
    if not any(near(at(x + dx, y), BOX, 40) for dx in range(-2, 3)):
        problems.append(f"no box line at ({x}, {y}): {[at(x + dx, y) for dx in range(-2, 3)]}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"land {LAND} at {points['land']}, box line at {points['box']}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
