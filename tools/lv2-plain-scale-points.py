#!/usr/bin/env python3
"""Rewrites the scale points of the LV2 description in plain values.

    lv2-plain-scale-points.py <dsp.ttl>

JUCE 7.0.5's LV2 client describes a discrete parameter with its plain range
(lv2:minimum, lv2:maximum, lv2:default) but gives each of its scale points the
normalised value i / (n - 1) as rdf:value. Hosts read the points in the
parameter's range, so a host that offers them as a menu sets the wrong value.
This rewrites every point's value as minimum + i * (maximum - minimum) / (n - 1),
the plain value whose text the point's label already is (every range here is
linear).

The description is expected exactly as that client writes it. Anything else
(a point that is not normalised, a value outside a point, a block that does
not parse) stops the script with one line on standard error and exit status 1,
leaving the file untouched; a good result replaces the file whole.
"""

import os
import re
import sys
import tempfile

NUMBER = r"-?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?"

# One parameter, from its subject line to the full stop that ends it.
PARAMETER = re.compile(r"^plug:(\S+)\n\ta lv2:Parameter ;\n(.*?) \.\n", re.M | re.S)
MINIMUM = re.compile(r"\tlv2:minimum (" + NUMBER + r") ;\n")
MAXIMUM = re.compile(r"\tlv2:maximum (" + NUMBER + r")\t ;\n")
POINTS = re.compile(r"\tlv2:scalePoint ((?:, )?\[\n.*)\Z", re.S)
POINT = re.compile(r'(, )?\[\n\t\trdfs:label "([^"\n]*)" ;\n\t\trdf:value (' + NUMBER + r") ;\n\t\]")

# JUCE writes floats with six significant digits: 1/9 is 0.111111.
TOLERANCE = 1.0e-6


class Unexpected(Exception):
    pass


def plain_text(value):
    """The value as the client writes numbers: integers without a fraction."""
    if value == int(value):
        return str(int(value))
    return "%.9g" % value


def rewrite_points(name, body):
    """The parameter's body with plain point values, and how many points."""
    if "lv2:portProperty lv2:enumeration" not in body:
        if "lv2:scalePoint" in body or "rdf:value" in body:
            raise Unexpected(name + " has scale points but is not an enumeration")
        return body, 0

    minimum = MINIMUM.search(body)
    maximum = MAXIMUM.search(body)
    points = POINTS.search(body)
    if not (minimum and maximum and points):
        raise Unexpected(name + " is an enumeration without minimum, maximum or scale points")

    low = float(minimum.group(1))
    high = float(maximum.group(1))
    text = points.group(1)
    found = list(POINT.finditer(text))
    count = len(found)

    if count < 2 or "".join(p.group(0) for p in found) != text:
        raise Unexpected(name + "'s scale points do not parse")
    if found[0].group(1) is not None or any(p.group(1) is None for p in found[1:]):
        raise Unexpected(name + "'s scale points are not separated as expected")
    if not high > low:
        raise Unexpected(name + " has an empty range")

    rewritten = []
    for i, point in enumerate(found):
        written = float(point.group(3))
        normalised = i / (count - 1)
        if abs(written - normalised) > TOLERANCE:
            raise Unexpected("%s's point %d (\"%s\") has value %s, not the normalised %.6g: "
                             "the client no longer writes what this step mends"
                             % (name, i, point.group(2), point.group(3), normalised))
        plain = low + i * (high - low) / (count - 1)
        rewritten.append('%s[\n\t\trdfs:label "%s" ;\n\t\trdf:value %s ;\n\t]'
                         % (point.group(1) or "", point.group(2), plain_text(plain)))

    return body[:points.start(1)] + "".join(rewritten), count


def rewrite(ttl):
    """The whole description with plain point values."""
    pieces = []
    last = 0
    enumerations = 0
    points = 0

    for block in PARAMETER.finditer(ttl):
        body, count = rewrite_points(block.group(1), block.group(2))
        pieces.append(ttl[last:block.start(2)])
        pieces.append(body)
        last = block.end(2)
        enumerations += 1 if count else 0
        points += count

    pieces.append(ttl[last:])

    if enumerations == 0:
        raise Unexpected("no discrete parameter with scale points found")
    if ttl.count("rdf:value") != points:
        raise Unexpected("%d rdf:value entries, but %d inside the parameters' scale points"
                         % (ttl.count("rdf:value"), points))

    return "".join(pieces)


def main(argv):
    if len(argv) != 2:
        print("usage: lv2-plain-scale-points.py <dsp.ttl>", file=sys.stderr)
        return 2

    path = argv[1]
    try:
        with open(path, encoding="utf-8", newline="") as f:
            ttl = f.read()
        fixed = rewrite(ttl)
    except (OSError, UnicodeError, Unexpected) as e:
        print("lv2-plain-scale-points: %s: %s" % (path, e), file=sys.stderr)
        return 1

    folder = os.path.dirname(os.path.abspath(path))
    handle, scratch = tempfile.mkstemp(prefix=".dsp-", suffix=".ttl", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as f:
            f.write(fixed)
        os.chmod(scratch, os.stat(path).st_mode & 0o777)
        os.replace(scratch, path)
    except OSError as e:
        os.unlink(scratch)
        print("lv2-plain-scale-points: %s: %s" % (path, e), file=sys.stderr)
        return 1

    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
