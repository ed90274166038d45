"""footprint -html --stack FILE in headless Chromium: the page of the example image with the
figures of stackdepth --json shows the verdict, every entry point with its depth, share of
the budget and deepest path as the figures give them, and the interrupts stacked on the
deepest task; a name that holds markup stays text; no console message, no request. And the
figures that footprint refuses, each with status 1 and no page written.

Usage: html_stack_test.py FOOTPRINT STACKDEPTH SOURCE_DIR IMAGE_DIR [unittest options]
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

FOOTPRINT, STACKDEPTH, SOURCE_DIR, IMAGE_DIR = sys.argv[1:5]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from headless_page import Page  # noqa: E402

CONFIG = os.path.join(SOURCE_DIR, "examples", "image", "footprint.cfg")
IMAGE = os.path.join(IMAGE_DIR, "app.elf")
MAPPING = os.path.join(IMAGE_DIR, "app.output_mapping")


def footprint_html(page, stack, *more):
    return subprocess.run([FOOTPRINT, CONFIG, "readelf", IMAGE, MAPPING, "-html", page,
                           "--stack", stack, *more], capture_output=True, text=True)


def path_text(entry):
    steps = []
    for s in entry["path"]:
        text = s["function"] + (" (cycle)" if s["recursion"] else "") + " " + str(s["frame"])
        if s["call_site"] is not None:
            text += " @0x%08x" % s["call_site"]
            if s["via"] == "tail_call":
                text += " (tail)"
            elif s["via"].startswith("indirect"):
                text += " (indirect)"
        steps.append(text)
    text = " > ".join(steps)
    if not entry["bounded"]:
        text += ": " + entry["unbounded"]["text"]
    return text


class StackOnThePage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.figures_path = os.path.join(cls.dir.name, "app.stack.json")
        notes = os.path.join(cls.dir.name, "notes")
        with open(notes, "w") as f:
            f.write("interrupt itr__tick\ninterrupt r2__itr__can_rx level 2\n")
        made = subprocess.run([STACKDEPTH, "--max-stack=stack", "--annotations", notes, "--json",
                               cls.figures_path, IMAGE], capture_output=True, text=True)
        assert made.returncode == 0, made.stderr
        with open(cls.figures_path) as f:
            cls.figures = json.load(f)
        cls.page_path = os.path.join(cls.dir.name, "app.html")
        run = footprint_html(cls.page_path, cls.figures_path)
        assert run.returncode == 0, run.stdout + run.stderr
        assert run.stdout == "HTML report generated : " + cls.page_path + "\n", run.stdout
        cls.page = Page()
        cls.page.open(cls.page_path)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.dir.cleanup()

    def test_entries_as_the_figures_give_them(self):
        rows = self.page.evaluate("""[...document.querySelectorAll('#stack-entries tbody tr')]
            .map(tr => [...tr.cells].map(td => td.textContent))""")
        expected = []
        for e in self.figures["entries"]:
            expected.append([e["function"],
                             "interrupt, level %d" % e["level"] if e["level"] > 0 else e["kind"],
                             str(e["depth"]) if e["bounded"] else "unbounded",
                             "%.1f%%" % e["percent"] if e["percent"] is not None else "-",
                             path_text(e)])
        self.assertEqual(rows, expected)
        self.assertEqual(len(rows), 3)
        self.assertEqual(self.page.evaluate("document.getElementById('stack-verdict').textContent"),
                         "Verdict: " + self.figures["verdict"])
        stacked = self.figures["stacked"]
        self.assertEqual(stacked["depth"], 56)
        self.assertEqual(self.page.evaluate("document.getElementById('stack-stacked').textContent"),
                         "Interrupts stacked on the deepest task: _reset 56 + itr__tick 0 "
                         "(level 1) + r2__itr__can_rx 0 (level 2) = 56 bytes")
        # The memory map is still there, before the stack.
        self.assertTrue(self.page.evaluate("document.querySelector('#app h1') !== null"))
        self.assertEqual(self.page.problems(), [])

    def test_markup_in_a_name_stays_text(self):
        crafted = dict(self.figures)
        name = "</script><b>bold</b>"
        crafted["entries"] = [dict(self.figures["entries"][0], function=name)]
        crafted["entries"][0]["path"] = [dict(crafted["entries"][0]["path"][0], function=name)]
        crafted["stacked"] = None
        figures = os.path.join(self.dir.name, "crafted.json")
        with open(figures, "w") as f:
            json.dump(crafted, f)
        page_path = os.path.join(self.dir.name, "crafted.html")
        run = footprint_html(page_path, figures)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        with open(page_path) as f:
            self.assertNotIn(name, f.read())
        page = Page()
        try:
            page.open(page_path)
            self.assertEqual(page.evaluate(
                "document.querySelector('#stack-entries tbody td').textContent"), name)
            self.assertEqual(page.evaluate("document.querySelectorAll('#stack b').length"), 0)
            self.assertEqual(page.problems(), [])
        finally:
            page.close()

    def test_figures_that_are_refused(self):
        def written(name, text):
            path = os.path.join(self.dir.name, name)
            with open(path, "w") as f:
                f.write(text)
            return path
        report = os.path.join(self.dir.name, "report.json")
        made = subprocess.run([FOOTPRINT, CONFIG, "readelf", IMAGE, MAPPING, "-json", report],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        other_version = dict(self.figures, schema_version=2)
        missing = os.path.join(self.dir.name, "missing.json")
        cases = [
            (missing, "Error : cannot read the stack figures " + missing +
             ": No such file or directory\n"),
            (written("text.json", "not json"),
             "Error : the stack figures %s are not JSON\n" % os.path.join(self.dir.name,
                                                                           "text.json")),
            (report, "Error : " + report + " is not stack figures of stackdepth --json\n"),
            (written("v2.json", json.dumps(other_version)),
             "Error : the stack figures %s have another schema version than 1, which footprint "
             "reads\n" % os.path.join(self.dir.name, "v2.json")),
        ]
        for figures, message in cases:
            page_path = os.path.join(self.dir.name, "refused.html")
            run = footprint_html(page_path, figures)
            self.assertEqual(run.returncode, 1, figures)
            self.assertEqual(run.stderr, message)
            self.assertEqual(run.stdout, "")
            self.assertFalse(os.path.exists(page_path), figures)

    def test_other_jobs_and_a_missing_path_as_before(self):
        csv = os.path.join(self.dir.name, "app.csv")
        run = subprocess.run([FOOTPRINT, CONFIG, "readelf", IMAGE, MAPPING, "-csv", csv,
                              "--stack", self.figures_path], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, "Warning : option --stack not used: one job per run\n")
        page_path = os.path.join(self.dir.name, "plain.html")
        run = subprocess.run([FOOTPRINT, CONFIG, "readelf", IMAGE, MAPPING, "-html", page_path,
                              "--stack"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr, "Warning : option --stack not used: the path of its file "
                                     "is missing\n")
        with open(page_path) as f:
            self.assertNotIn("stack-data", f.read())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
