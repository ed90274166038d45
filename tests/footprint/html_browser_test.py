"""footprint -html in headless Chromium: the page opened from disk, its shapes, figures and
tables checked against the JSON report of the same run, hover, click and sort, no console
message and no request.

Usage: html_browser_test.py FOOTPRINT SOURCE_DIR IMAGE_DIR [unittest options]
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

FOOTPRINT, SOURCE_DIR, IMAGE_DIR = sys.argv[1:4]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from headless_page import Page  # noqa: E402

CONVENTION = re.compile(r"^\.(NR|R1|R2|R)_(?:(NS|S|CHK|NCHK)_)?(VAR|CST|FN)$")
MAP_WIDTH = 1000
MIN_WIDTH = 1


def expected_classes(section):
    if section["empty_area"]:
        return {"free"}
    m = CONVENTION.match(section["name"])
    if not m:
        return {"other"}
    return {"rep-" + m[1].lower(), "chk-" + (m[2] or "none").lower(), "kind-" + m[3].lower()}


def run_footprint(mapping, option, path):
    args = [FOOTPRINT, os.path.join(SOURCE_DIR, "examples", "image", "footprint.cfg"), "readelf",
            os.path.join(IMAGE_DIR, "app.elf"), mapping, option, path]
    done = subprocess.run(args, capture_output=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"footprint {option} failed: {done.stdout!r} {done.stderr!r}")


class HtmlReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory(prefix="footprint-html-")
        # The example's output mapping, with 450 more symbols of growing size in .NR_CST so
        # that the page leaves some out.
        with open(os.path.join(IMAGE_DIR, "app.output_mapping"), "rb") as f:
            mapping = f.read()
        mapping += b"".join(b"= 0x%08x ~ %d filler_%d\n" % (0x9D001000 + 8 * i, 1 + i % 8, i)
                            for i in range(450))
        cls.mapping = os.path.join(cls.dir.name, "app.output_mapping")
        with open(cls.mapping, "wb") as f:
            f.write(mapping)
        cls.json_path = os.path.join(cls.dir.name, "app.json")
        cls.html_path = os.path.join(cls.dir.name, "app.html")
        run_footprint(cls.mapping, "-json", cls.json_path)
        run_footprint(cls.mapping, "-html", cls.html_path)
        with open(cls.json_path, encoding="ascii") as f:
            cls.report = json.load(f)
        cls.page = Page()
        cls.page.open(cls.html_path)

    @classmethod
    def tearDownClass(cls):
        cls.page.close()
        cls.dir.cleanup()

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def test_page_loads_without_console_message_or_request(self):
        self.assertEqual(self.evaluate("document.body.getAttribute('data-ready')"), "true")
        self.assertEqual(self.page.problems(), [])
        # Nothing in the page's own text refers to anything outside it (the SVG namespace
        # is a name, not a place).
        with open(self.html_path, encoding="ascii") as f:
            text = f.read().replace('"http://www.w3.org/2000/svg"', "")
        self.assertIsNone(re.search(r"(src|href)\s*=|https?:|@import|url\(|fetch\(|XMLHttp",
                                    text.split('<script type="application/json"')[0] +
                                    text.split("</script>")[-2]))

    def test_shapes_are_drawn_to_scale_and_coloured_by_name(self):
        shapes = self.evaluate("""[...document.querySelectorAll('svg.map:not(.detail) rect.section')]
            .map(r => ({memory: r.ownerSVGElement.getAttribute('data-memory'),
                        index: Number(r.getAttribute('data-index')),
                        x: Number(r.getAttribute('x')), width: Number(r.getAttribute('width')),
                        classes: r.getAttribute('class').split(' ')}))""")
        memories = {m["name"]: m for m in self.report["memories"]}
        drawn = set()
        for shape in shapes:
            m = memories[shape["memory"]]
            s = self.report["sections"][shape["index"]]
            drawn.add(shape["index"])
            self.assertAlmostEqual(shape["x"], (s["start"] - m["start"]) / m["length"] * MAP_WIDTH,
                                   places=6, msg=s["name"])
            self.assertAlmostEqual(shape["width"],
                                   max(s["size"] / m["length"] * MAP_WIDTH, MIN_WIDTH),
                                   places=6, msg=s["name"])
            self.assertEqual(set(shape["classes"]) - {"section", "selected"},
                             expected_classes(s), s["name"])
        # Every section that lies within a memory has its shape there.
        for i, s in enumerate(self.report["sections"]):
            inside = any(s["end"] is not None and m["length"] > 0 and
                         m["start"] <= s["start"] and s["end"] < m["start"] + m["length"]
                         for m in self.report["memories"])
            self.assertEqual(i in drawn, inside, s["name"])
        self.assertGreater(len(drawn), 15)
        blocks = self.evaluate("document.querySelectorAll('svg.map:not(.detail) rect.block').length")
        self.assertEqual(blocks, len(self.report["blocks"]))

    def test_memory_figures_are_those_of_the_report(self):
        figures = self.evaluate("""[...document.querySelectorAll('section.memory')].map(box => ({
            id: box.id, used: box.querySelector('b.used').textContent,
            usedPercent: box.querySelector('b.used-percent').textContent,
            free: box.querySelector('b.free').textContent,
            freePercent: box.querySelector('b.free-percent').textContent}))""")
        expected = [{"id": "memory-" + m["name"], "used": f"{m['used']:,}",
                     "usedPercent": f"{m['used_percent']:.2f} %", "free": f"{m['free']:,}",
                     "freePercent": f"{m['free_percent']:.2f} %"}
                    for m in self.report["memories"] if m["length"] > 0]
        self.assertEqual(figures, expected)

    def test_hover_shows_name_addresses_and_sizes(self):
        index = next(i for i, s in enumerate(self.report["sections"]) if s["name"] == ".NR_CST")
        tip = self.evaluate(f"""(() => {{
            const r = document.querySelector('svg.map rect.section[data-index="{index}"]');
            r.dispatchEvent(new MouseEvent('mousemove', {{clientX: 10, clientY: 10}}));
            const t = document.getElementById('tip');
            return [t.style.display, t.textContent];
        }})()""")
        s = self.report["sections"][index]
        self.assertEqual(tip[0], "block")
        self.assertIn(".NR_CST", tip[1])
        self.assertIn(f"start 0x{s['start']:08x}", tip[1])
        self.assertIn(f"end   0x{s['end']:08x}", tip[1])
        self.assertIn(f"size  {s['size']:,} bytes", tip[1])
        self.assertIn(f"used  {s['used']:,} bytes", tip[1])
        block = self.report["blocks"][0]
        tip = self.evaluate("""(() => {
            const r = document.querySelector('svg.map rect.block[data-block="1"]');
            r.dispatchEvent(new MouseEvent('mousemove', {clientX: 10, clientY: 10}));
            return document.getElementById('tip').textContent;
        })()""")
        self.assertIn(f"block 1 ({block['sections']} sections)", tip)
        self.assertIn(f"size  {block['size']:,} bytes", tip)

    def test_click_lists_the_symbols_of_the_section_largest_first(self):
        for name in (".NR_CST", ".R1_CHK_VAR"):
            index = next(i for i, s in enumerate(self.report["sections"]) if s["name"] == name)
            rows = self.evaluate(f"""(() => {{
                document.querySelector('svg.map rect.section[data-index="{index}"]')
                    .dispatchEvent(new MouseEvent('click'));
                const rows = [...document.querySelectorAll('#section-symbols tbody tr')];
                const left = document.getElementById('left-out');
                return {{sizes: rows.map(r => r.cells[2].textContent.replace(/,/g, '')),
                         names: rows.map(r => r.cells[0].textContent),
                         left: left ? left.textContent : null,
                         selected: document.querySelectorAll('rect.section.selected').length}};
            }})()""")
            mine = [s for s in self.report["symbols"] if s["section"] == name]
            ordered = sorted(mine, key=lambda s: -(s["size"] or 0))
            listed = ordered[:200]
            self.assertEqual([int(x) if x != "-" else 0 for x in rows["sizes"]],
                             [s["size"] or 0 for s in listed], name)
            self.assertEqual(sorted(rows["names"]), sorted(s["name"] for s in listed), name)
            self.assertGreaterEqual(rows["selected"], 1)
            if len(mine) > 200:
                self.assertIsNotNone(rows["left"])
                self.assertTrue(rows["left"].startswith(f"{len(mine) - 200:,} smaller symbols"),
                                rows["left"])
            else:
                self.assertIsNone(rows["left"], name)
        self.assertEqual(self.page.problems(), [])

    def test_tables_sort_by_a_column(self):
        sizes = self.evaluate("""(() => {
            const table = document.getElementById('sections');
            const th = [...table.tHead.rows[0].cells].find(c => c.textContent === 'Size');
            const read = () => [...table.tBodies[0].rows].map(r => r.cells[4].textContent);
            th.dispatchEvent(new MouseEvent('click'));
            const up = read();
            th.dispatchEvent(new MouseEvent('click'));
            return [up, read(), th.getAttribute('aria-sort')];
        })()""")
        values = sorted(s["size"] for s in self.report["sections"])
        self.assertEqual([int(v.replace(",", "")) for v in sizes[0]], values)
        self.assertEqual([int(v.replace(",", "")) for v in sizes[1]], values[::-1])
        self.assertEqual(sizes[2], "descending")
        self.assertEqual(len(sizes[0]), len(self.report["sections"]))
        largest = self.evaluate("""[...document.querySelectorAll('#largest tbody tr')]
            .map(r => Number(r.cells[3].textContent.replace(/,/g, '')))""")
        every = sorted((s["size"] or 0 for s in self.report["symbols"] +
                        self.report["unplaced_symbols"]), reverse=True)
        self.assertEqual(largest, [v for v in every if v > 0][:100])

    def test_link_to_a_section_opens_its_symbols(self):
        self.page.open(self.html_path, "#section=.R2_CHK_VAR")
        heading = self.evaluate("document.querySelector('#symbols h2').textContent")
        count = sum(1 for s in self.report["symbols"] if s["section"] == ".R2_CHK_VAR")
        self.assertEqual(heading, f"Symbols of .R2_CHK_VAR: {count}, largest first")
        self.assertEqual(self.page.problems(), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
