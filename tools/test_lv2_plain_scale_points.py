#!/usr/bin/env python3
"""Checks the LV2 scale-point step on descriptions shaped as JUCE 7.0.5 writes
them and on shapes it must refuse: each refusal is one line on standard error,
exit status 1, and the file left byte for byte as it was."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lv2-plain-scale-points.py")

HEAD = "@prefix plug:  <https://quon.example/plugins/pelloran:> .\n\n"


def parameter(name, minimum, maximum, points=None):
    text = ("plug:%s\n\ta lv2:Parameter ;\n\trdfs:label \"%s\" ;\n\trdfs:range atom:Float ;\n"
            "\tlv2:default %s ;\n\tlv2:minimum %s ;\n\tlv2:maximum %s" % (name, name, minimum, minimum, maximum))
    if points is not None:
        text += "\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint "
        text += ", ".join("[\n\t\trdfs:label \"%s\" ;\n\t\trdf:value %s ;\n\t]" % p for p in points)
    return text + " .\n\n"


NORMALISED = (HEAD
              + parameter("Rotation", 0, 1)
              + parameter("InputFormat", 0, 2, [("A", "0"), ("B", "0.5"), ("C", "1")])
              + parameter("OutputFormat", 0, 9, [("F%d" % i, "%.6g" % (i / 9)) for i in range(10)])
              + "plug:input_group_1\n\ta pg:InputGroup ;\n\tlv2:name \"Input\" .\n\n")


class Step(unittest.TestCase):
    def run_on(self, text):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, "dsp.ttl")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        result = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)
        with open(path, encoding="utf-8", newline="") as f:
            after = f.read()
        leftovers = sorted(set(os.listdir(folder)) - {"dsp.ttl"})
        return result, after, leftovers

    def test_normalised_points_become_plain_values_and_nothing_else_changes(self):
        result, after, leftovers = self.run_on(NORMALISED)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(leftovers, [])
        expected = (NORMALISED.replace("rdf:value 0.5 ;", "rdf:value 1 ;")
                    .replace("\t\trdfs:label \"C\" ;\n\t\trdf:value 1 ;", "\t\trdfs:label \"C\" ;\n\t\trdf:value 2 ;"))
        for i in range(1, 10):
            expected = expected.replace("\"F%d\" ;\n\t\trdf:value %.6g ;" % (i, i / 9),
                                        "\"F%d\" ;\n\t\trdf:value %d ;" % (i, i))
        self.assertEqual(after, expected)

    def test_refusals_leave_the_file_as_it_was(self):
        plain = NORMALISED.replace("rdf:value 0.5 ;", "rdf:value 1 ;").replace(
            "\t\trdfs:label \"C\" ;\n\t\trdf:value 1 ;", "\t\trdfs:label \"C\" ;\n\t\trdf:value 2 ;")
        cases = {
            "already plain (a JUCE that writes them itself)": plain,
            "a point without a value": NORMALISED.replace("\t\trdf:value 0.5 ;\n", ""),
            "no enumeration at all": HEAD + parameter("Rotation", 0, 1),
            "a value outside any point": NORMALISED + "plug:Extra\n\trdf:value 3 .\n",
            "an enumeration without its maximum": NORMALISED.replace("\tlv2:maximum 9\t ;\n", ""),
            "an empty range": NORMALISED.replace("\tlv2:maximum 2\t ;", "\tlv2:maximum 0\t ;"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                result, after, leftovers = self.run_on(text)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(after, text)
                self.assertEqual(leftovers, [])
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("lv2-plain-scale-points: "), lines[0])

    def test_a_missing_file_is_one_line(self):
        result = subprocess.run([sys.executable, SCRIPT, "/nonexistent/dsp.ttl"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr.splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
