#!/usr/bin/python3
"""Reference colours of the sound-field colour maps, computed independently
of the C++ code.

Writes tests/display/fixtures/colourmaps.inc: the 14 maps of 100 colours each as ARGB
words, one map per line. The HSL maps evaluate their inputs in single
precision (every operation rounded to a 32-bit float through struct) and
convert them with the whole-percent HSL rule in double precision. The
gradient maps follow JUCE 7's rule: ColourGradient.getColourAtPosition at
positions that add 0.01 in double precision from 0 while below 1, then
Colour.interpolatedWith with a float proportion, roundToInt(p * 255) (halves
to even) and PixelARGB.tween in 32-bit unsigned lanes.

Usage: gen_colourmaps.py [--check] [--out FILE]
  --check  regenerate in memory and compare with the committed file; exit 0
           when they are identical, 1 when not.
Standard library only; run it with /usr/bin/python3.
"""
import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "display", "fixtures", "colourmaps.inc"))
NUM_COLOURS = 100
MASK32 = 0xFFFFFFFF


def f32(x):
    """x rounded to the nearest 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hsl_to_rgb(hue, saturation, lightness):
    h = min(max(hue, 0.0), 360.0) / 360.0
    s_pc = min(max(saturation, 0.0), 100.0)
    l_pc = min(max(lightness, 0.0), 100.0)

    def byte(percent):
        return int(percent / 100.0 * 255.0)

    if s_pc == 0.0:
        g = byte(int(l_pc))
        return 0xFF000000 | (g << 16) | (g << 8) | g

    l = l_pc / 100.0
    s = s_pc / 100.0
    t2 = l * (1.0 + s) if l < 0.5 else l + s - l * s
    t1 = 2.0 * l - t2

    def channel(t):
        if 6.0 * t < 1.0:
            v = t1 + (t2 - t1) * 6.0 * t
        elif 2.0 * t < 1.0:
            v = t2
        elif 3.0 * t < 2.0:
            v = t1 + (t2 - t1) * (0.66666 - t) * 6.0
        else:
            v = t1
        return int(v * 100.0)

    r = h + 0.33333
    if r > 1.0:
        r -= 1.0
    b = h - 0.33333
    if b < 0.0:
        b += 1.0
    return 0xFF000000 | (byte(channel(r)) << 16) | (byte(channel(h)) << 8) | byte(channel(b))


def hsl_inputs(index, entry):
    i = f32(float(entry))
    if index in (0, 12, 13):
        step = {0: 1.5, 12: 1.75, 13: 2.0}[index]
        hue = f32(320.0 - f32(f32(step) * i))
        lightness = f32(f32(i + 0.25) * 0.75)
        return hue, 100.0, lightness
    b = f32(f32(i * i) / 100.0)
    if index == 9:
        hue = f32(320.0 - f32(f32(2.7) * b))
    else:
        hue = f32(320.0 + f32(f32(f32(i - 50.0) * f32(-0.02)) * 200.0))
    return hue, f32(b + 20.0), f32(f32(b - 25.0) * 1.25)


def round_half_even(x):
    return int(round(x))


def tween(c1, c2, amount):
    """PixelARGB.tween: both lanes of byte pairs in 32-bit unsigned arithmetic."""
    def lanes(c):
        return c & 0x00FF00FF, (c >> 8) & 0x00FF00FF

    d_even, d_odd = lanes(c1)
    s_even, s_odd = lanes(c2)
    d_even = (d_even + ((((s_even - d_even) & MASK32) * amount & MASK32) >> 8)) & MASK32
    d_even &= 0x00FF00FF
    d_odd = (d_odd + ((((s_odd - d_odd) & MASK32) * amount & MASK32) >> 8)) & MASK32
    d_odd &= 0x00FF00FF
    return ((d_odd << 8) | d_even) & MASK32


def interpolated(c1, c2, proportion):
    """Colour.interpolatedWith for opaque colours (premultiplying changes
    nothing), with a float proportion."""
    p = f32(proportion)
    if p <= 0:
        return c1
    if p >= 1.0:
        return c2
    return tween(c1, c2, round_half_even(f32(p * f32(255.0))))


GRADIENTS = {
    1: [(0.0, 0xff0b1053), (0.25, 0xff1d2c86), (0.4, 0xff2262b8), (0.6, 0xff2caa32), (0.8, 0xff90d15c), (1.0, 0xfff7f574)],
    2: [(0.0, 0xff313a97), (0.25, 0xff2178bd), (0.5, 0xff23bda5), (0.75, 0xfff3b854), (1.0, 0xffe7e930)],
    3: [(0.0, 0xff060145), (0.2, 0xff6500a7), (0.4, 0xffb52e8c), (0.6, 0xffe76e5a), (0.8, 0xfffdb52d),
        (0.9, 0xfff2f026), (1.0, 0xfffbf3bf)],
    4: [(0.0, 0xff010220), (0.4, 0xff06108a), (0.7, 0xffffb400), (0.85, 0xffffb400), (1.0, 0xffffffff)],
    5: [(0.0, 0xff043107), (0.2, 0xff2c5a36), (0.4, 0xff04944c), (0.6, 0xffe3dc24), (0.8, 0xffe3ab24), (1.0, 0xffff8d07)],
    6: [(0.0, 0xff000000), (0.4, 0xff650101), (0.6, 0xffce5c00), (0.7, 0xffff6702), (0.9, 0xffffff88), (1.0, 0xffffffff)],
    7: [(0.0, 0xff03001e), (0.4, 0xff7303c0), (0.7, 0xffec38bc), (0.9, 0xfffdeff9), (1.0, 0xffffffff)],
    8: [(0.0, 0xff010d1e), (0.4, 0xff071a8d), (0.7, 0xff386bec), (0.9, 0xffeff9fd), (1.0, 0xffffffff)],
    11: [(0.0, 0xff000000), (0.5, 0xff000000), (0.75, 0xffcccccc), (1.0, 0xffffffff)],
}


def colour_at(keys, position):
    if position <= 0 or len(keys) <= 1:
        return keys[0][1]
    i = len(keys) - 1
    while position < keys[i][0]:
        i -= 1
    if i >= len(keys) - 1:
        return keys[i][1]
    (p1, c1), (p2, c2) = keys[i], keys[i + 1]
    return interpolated(c1, c2, (position - p1) / (p2 - p1))


def colour_map(index):
    if index in GRADIENTS:
        keys = GRADIENTS[index]
        colours = []
        p = 0.0
        while p < 1.0:
            colours.append(colour_at(keys, p))
            p += 0.01
        return colours
    return [hsl_to_rgb(*hsl_inputs(index, i)) for i in range(NUM_COLOURS)]


def generate():
    lines = [
        "// Generated by tools/ref/gen_colourmaps.py; do not edit.",
        "// The 14 sound-field colour maps, 100 ARGB colours each, one map per line.",
    ]
    for index in range(14):
        colours = colour_map(index)
        assert len(colours) == NUM_COLOURS, (index, len(colours))
        lines.append("{ " + ", ".join("0x%08x" % c for c in colours) + " },")
    return "\n".join(lines) + "\n"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--out", default=FIXTURE)
    args = ap.parse_args(argv)
    text = generate()
    if not args.check:
        with open(args.out, "w") as f:
            f.write(text)
        print("wrote %s" % args.out)
        return 0
    try:
        with open(args.out) as f:
            committed = f.read()
    except OSError:
        committed = None
    if committed != text:
        print("colourmaps.inc differs: rerun gen_colourmaps.py")
        return 1
    print("colourmaps.inc matches")
    return 0


if __name__ == "__main__":
    sys.exit(main())
