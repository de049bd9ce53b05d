#!/usr/bin/python3
"""Tests of the reference tables' --check (fixture_check.py).

The committed IIR tables are compared with freshly generated ones, as they
stand and after edits: a different order of the roots of a design, or a tiny
real part of another sign, must pass; a moved root, a root set that changes
as a multiset, a changed value or a changed word around the numbers must fail.
Exit 77 (skipped) without numpy and scipy.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
IIR_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "toolkit", "fixtures", "iir"))
MODULE_FIXTURES = os.path.normpath(os.path.join(HERE, "..", "..", "tests", "modules", "fixtures"))

try:
    import numpy  # noqa: F401
    import scipy.optimize  # noqa: F401
except ImportError as e:
    print("numpy or scipy not available (%s): skipped" % e)
    sys.exit(77)

import fixture_check  # noqa: E402
import gen_iir_fixtures  # noqa: E402
import hoa_sn3d  # noqa: E402


def read(path):
    with open(path) as f:
        return f.read()


# The third-order low-pass at fs/4 whose complex poles have real parts of
# about 1e-17: their sign, and so the sorted order of the three poles, is a
# matter of the processor's last bits.
ROW_PREFIX = "{0, 3, 11025.0, 44100.0,"


def edit_row(text, prefix, edit):
    lines = text.splitlines(keepends=True)
    hits = [i for i, line in enumerate(lines) if line.startswith(prefix)]
    assert len(hits) == 1, prefix
    lines[hits[0]] = edit(lines[hits[0]])
    return "".join(lines)


def poles_of(line):
    """(head, pole cells, tail) of a zpk row: the last brace group of pairs."""
    m = list(fixture_check.ROOT_SET.finditer(line))[-1]
    cells = re.findall(r"\{[^{}]*\}", m.group(0))
    return line[: m.start()], cells, line[m.end():]


def with_poles(line, order):
    head, cells, tail = poles_of(line)
    return head + "{" + ", ".join(cells[i] for i in order) + "}" + tail


class ZpkTableCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.generated = gen_iir_fixtures.generate_zpk()
        cls.committed = read(os.path.join(IIR_DIR, "butter_zpk.inc"))

    def check(self, committed):
        return fixture_check.compare(self.generated, committed, 1e-9, root_sets=True)

    def test_committed_table_matches(self):
        self.assertIsNone(self.check(self.committed))

    def test_order_of_roots_does_not_matter(self):
        cases = [
            ("real pole first", lambda line: with_poles(line, [2, 0, 1])),
            ("conjugates swapped", lambda line: with_poles(line, [1, 0, 2])),
            ("reversed", lambda line: with_poles(line, [2, 1, 0])),
            # What another processor returns: the complex poles' real parts
            # at +5.6e-17, the real pole sorted first.
            ("other processor", lambda line: with_poles(line, [2, 0, 1]).replace(
                "-2.7755575615628914e-17", "5.551115123125783e-17")),
        ]
        for name, edit in cases:
            with self.subTest(name):
                self.assertIsNone(self.check(edit_row(self.committed, ROW_PREFIX, edit)))

    def test_changed_root_sets_fail(self):
        cases = [
            ("pole moved by 1e-6", lambda line: line.replace("0.5773502691896257}", "0.5773512691896257}", 1)),
            # The same numbers, but one pole twice and its conjugate never.
            ("multiset changed", lambda line: line.replace(
                "{-2.7755575615628914e-17, -0.5773502691896257}", "{-2.7755575615628914e-17, 0.5773502691896257}")),
            ("gain changed", lambda line: line.replace("0.16666666666666666", "0.16666676666666666")),
        ]
        for name, edit in cases:
            with self.subTest(name):
                edited = edit_row(self.committed, ROW_PREFIX, edit)
                self.assertNotEqual(edited, self.committed)
                self.assertIsNotNone(self.check(edited))

    def test_changed_text_fails(self):
        cases = [
            ("comment word", lambda t: t.replace("do not edit", "do not change", 1)),
            ("row dropped", lambda t: edit_row(t, ROW_PREFIX, lambda line: "")),
            ("root count changed", lambda t: edit_row(t, ROW_PREFIX, lambda line: with_poles(line, [0, 1]))),
        ]
        for name, edit in cases:
            with self.subTest(name):
                edited = edit(self.committed)
                self.assertNotEqual(edited, self.committed)
                self.assertIsNotNone(self.check(edited))


class OrderedTablesCheck(unittest.TestCase):
    """Tables without root sets keep their order, and every one now checks the
    text around its numbers too."""

    def test_sn3d_table(self):
        generated = hoa_sn3d.generate()
        committed = read(os.path.join(MODULE_FIXTURES, "hoa_sn3d.inc"))
        self.assertIsNone(fixture_check.compare(generated, committed, 1e-12))
        first = committed.index("kSn3d[kSn3dDirections] = {")
        comment_changed = committed.replace("SN3D", "N3D", 1)
        self.assertNotEqual(comment_changed, committed)
        self.assertIsNotNone(fixture_check.compare(generated, comment_changed, 1e-12))
        # Two values of one direction swapped: the order of these values matters.
        m = re.compile(r"\{([^{},]+), ([^{},]+),").search(committed, first)
        swapped = committed[: m.start()] + "{%s, %s," % (m.group(2), m.group(1)) + committed[m.end():]
        self.assertIsNotNone(fixture_check.compare(generated, swapped, 1e-12))

    def test_root_groups_are_ordered_without_root_sets(self):
        a = "{{0.0, 1.0}, {2.0, 3.0}}"
        b = "{{2.0, 3.0}, {0.0, 1.0}}"
        self.assertIsNone(fixture_check.compare(a, b, 1e-9, root_sets=True))
        self.assertIsNotNone(fixture_check.compare(a, b, 1e-9, root_sets=False))


class CommandLine(unittest.TestCase):
    """The generator's own --check on a folder of edited copies."""

    def run_check(self, edit):
        with tempfile.TemporaryDirectory() as tmp:
            for name in os.listdir(IIR_DIR):
                shutil.copy(os.path.join(IIR_DIR, name), tmp)
            path = os.path.join(tmp, "butter_zpk.inc")
            edited = edit(read(path))
            with open(path, "w") as f:
                f.write(edited)
            return subprocess.run(
                [sys.executable, "-B", os.path.join(HERE, "gen_iir_fixtures.py"), "--check", "--dir", tmp],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)

    def test_reordered_roots_pass_and_a_moved_root_fails(self):
        ok = self.run_check(lambda t: edit_row(t, ROW_PREFIX, lambda line: with_poles(line, [2, 0, 1])))
        self.assertEqual(ok.returncode, 0, ok.stdout)
        bad = self.run_check(lambda t: edit_row(
            t, ROW_PREFIX, lambda line: line.replace("0.5773502691896257}", "0.5773512691896257}", 1)))
        self.assertEqual(bad.returncode, 1, bad.stdout)
        self.assertIn("butter_zpk.inc differs: root set", bad.stdout)


if __name__ == "__main__":
    unittest.main()
