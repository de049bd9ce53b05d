"""The command line and the comparison that every reference-table generator
under tools/ref/ shares.

A generator describes its tables as `Table`s and hands them to `run`, which
either writes them or, with --check, regenerates them in memory and compares
them with the committed files:

- the text around the numbers must be identical (a changed comment, a changed
  layout or a different number of values fails);
- numbers are compared with the table's relative tolerance,
  |x - y| <= rel_tol * max(1, |x|, |y|);
- in tables with root sets, every brace group that holds only {re, im} pairs
  is a set of complex roots: each committed root is paired one to one with its
  nearest regenerated root, and the pairs are compared with the same
  tolerance. The order in which a library returns the roots of a design
  depends on the last bits of their real parts (a pole at -2.8e-17 on one
  processor sits at +5.6e-17 on another), so it must not decide the result.

Exit status of --check: 0 when every table agrees, 1 when one does not, 77
(SKIP) when numpy or scipy is not available, which CTest reports as skipped.
"""
import argparse
import os
import re
import sys
from dataclasses import dataclass
from typing import Callable

SKIP = 77

NUMBER = re.compile(r"[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?")
_NUM = r"\s*" + NUMBER.pattern + r"\s*"
_PAIR = r"\{" + _NUM + "," + _NUM + r"\}"
# A brace group of complex {re, im} cells, possibly empty: "{{-1.0, 0.0}, {0.5, -0.2}}".
ROOT_SET = re.compile(r"\{\s*(?:" + _PAIR + r"\s*(?:,\s*" + _PAIR + r"\s*)*)?\}")


@dataclass
class Table:
    name: str                      # file name, relative to the output folder
    generate: Callable[[], str]    # the table's text; may raise ImportError
    rel_tol: float                 # relative tolerance of every value
    root_sets: bool = False        # brace groups of {re, im} pairs are unordered sets


def skeleton(text):
    return NUMBER.sub("#", text)


def _close(x, y, rel_tol):
    return abs(x - y) <= rel_tol * max(1.0, abs(x), abs(y))


def _segments(text, root_sets):
    """The text's values in order: floats, and (with root_sets) lists of
    complex roots standing for one set each."""
    out = []
    pos = 0
    if root_sets:
        for m in ROOT_SET.finditer(text):
            out.extend(float(v) for v in NUMBER.findall(text[pos:m.start()]))
            values = [float(v) for v in NUMBER.findall(m.group(0))]
            out.append([complex(values[i], values[i + 1]) for i in range(0, len(values), 2)])
            pos = m.end()
    out.extend(float(v) for v in NUMBER.findall(text[pos:]))
    return out


def pair_roots(a, b):
    """Pairs every root of a with one root of b, one to one, so that the sum of
    the distances is smallest; returns the list of (x, y) pairs."""
    from scipy.optimize import linear_sum_assignment
    import numpy as np

    if not a:
        return []
    cost = np.abs(np.subtract.outer(np.asarray(a), np.asarray(b)))
    rows, cols = linear_sum_assignment(cost)
    return [(a[i], b[j]) for i, j in zip(rows, cols)]


def compare(generated, committed, rel_tol, root_sets=False):
    """None when the two texts agree, else a sentence saying where they part."""
    sa, sb = skeleton(generated), skeleton(committed)
    if sa != sb:
        la, lb = sa.splitlines(), sb.splitlines()
        for n, (x, y) in enumerate(zip(la, lb), start=1):
            if x != y:
                return "the text around the numbers differs on line %d" % n
        return "the tables have %d and %d lines" % (len(la), len(lb))
    xs, ys = _segments(generated, root_sets), _segments(committed, root_sets)
    if len(xs) != len(ys):
        return "the tables hold different numbers of values"
    for i, (x, y) in enumerate(zip(xs, ys)):
        if isinstance(x, list) != isinstance(y, list):
            return "value %d: a root set against a number" % i
        if isinstance(x, list):
            if len(x) != len(y):
                return "root set %d: %d against %d roots" % (i, len(x), len(y))
            for u, v in pair_roots(y, x):
                if not (_close(u.real, v.real, rel_tol) and _close(u.imag, v.imag, rel_tol)):
                    return "root set %d: committed root %r has no regenerated partner (nearest %r)" % (i, u, v)
        elif not _close(x, y, rel_tol):
            return "value %d: %r regenerated, %r committed" % (i, x, y)
    return None


def run(doc, tables, default_dir, single_out=False, argv=None):
    """The generator's command line: writes the tables into the output folder,
    or compares them with --check. A single-table generator takes --out FILE,
    a multi-table one --dir DIR."""
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true")
    if single_out:
        ap.add_argument("--out", default=os.path.join(default_dir, tables[0].name))
    else:
        ap.add_argument("--dir", default=default_dir)
    args = ap.parse_args(argv)
    script = os.path.basename(sys.argv[0])

    try:
        texts = [t.generate() for t in tables]
        if args.check and any(t.root_sets for t in tables):
            import scipy.optimize  # noqa: F401  (the root pairing needs it)
    except ImportError as e:
        print("numpy or scipy not available (%s): skipped" % e)
        return SKIP if args.check else 1

    status = 0
    for table, text in zip(tables, texts):
        path = args.out if single_out else os.path.join(args.dir, table.name)
        if not args.check:
            with open(path, "w") as f:
                f.write(text)
            print("wrote %s" % path)
            continue
        try:
            with open(path) as f:
                committed = f.read()
        except OSError as e:
            print("%s cannot be read (%s)" % (path, e.strerror))
            status = 1
            continue
        why = compare(text, committed, table.rel_tol, table.root_sets)
        if why is None:
            print("%s matches" % path)
        else:
            print("%s differs: %s; rerun %s" % (path, why, script))
            status = 1
    return status
