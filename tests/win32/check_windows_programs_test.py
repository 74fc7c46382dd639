#!/usr/bin/python3
"""check_windows_programs_test.py: the manifest check of check_windows_programs.py finds the
faults Windows refuses a program for (and Wine forgives), and none in our own manifest."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing is written beside the sources
sys.path.insert(0, HERE)
import check_windows_programs as CHECK  # noqa: E402 (found beside this file)

TEMPLATE = os.path.join(HERE, "..", "..", "src", "windows", "Program.manifest.in")


def our_manifest(version="1.0.0.0"):
    with open(TEMPLATE, encoding="utf-8") as file:
        text = file.read()
    return (text.replace("@TARNWICK_RC_NAME@", "tarnwick")
            .replace("@TARNWICK_RC_VERSION_DOTS@", version)
            .replace("@TARNWICK_RC_DESCRIPTION@", "Tarnwick"))


def faults_of(text, architecture="amd64"):
    faults = []
    CHECK.check_manifest(text.encode("utf-8"), architecture, (1, 0, 0, 0), faults)
    return faults


class ManifestCheck(unittest.TestCase):
    def test_our_manifest_passes(self):
        self.assertEqual(faults_of(our_manifest()), [])

    def test_each_fault_windows_refuses_is_found(self):
        manifest = our_manifest()
        cases = {
            "a version of two parts": our_manifest("1.0"),
            "a version of three parts": our_manifest("1.0.0"),
            "a version with a space": our_manifest(" 1.0.0.0"),
            "a part beyond 16 bits": our_manifest("1.0.0.65536"),
            "another version than the program's": our_manifest("1.0.0.1"),
            "another architecture": manifest.replace('processorArchitecture="amd64"',
                                                     'processorArchitecture="x86"'),
            "no common controls": manifest.replace("Microsoft.Windows.Common-Controls",
                                                   "Microsoft.Windows.Other"),
            "common controls 5": manifest.replace('version="6.0.0.0"', 'version="5.82.0.0"'),
            "dpiAwareness in the 2005 namespace": manifest.replace(
                '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">',
                '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">'),
            "longPathAware in no namespace of its own": manifest.replace(
                ' xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true', ">true"),
            "an unknown value": manifest.replace(">true/pm<", ">yes<"),
            "not well-formed": manifest.replace("</assembly>", "</assembly"),
            "an unknown element of asm.v1": manifest.replace("<description>", "<descr>")
                                                    .replace("</description>", "</descr>"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertNotEqual(faults_of(text), [])

    def test_the_architecture_follows_the_machine(self):
        self.assertNotEqual(faults_of(our_manifest(), architecture="arm64"), [])


if __name__ == "__main__":
    unittest.main()
