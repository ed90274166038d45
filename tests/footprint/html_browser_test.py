"""footprint -html in headless Chromium: the page opened from disk, on the example built with
debug information, on a generated image and on the C example, checked against the JSON report
of the same run: the region table, every section can be seen, hovered and clicked, the click
scrolls to the symbols, the search (by name, pattern and address), the treemap to scale with
what no symbol covers, the groupings and their drill-down, the replica pairs, the legend, links
on a change of the fragment; no console message, no request.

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
MIN_WIDTH = 3
ZOOM_MIN_WIDTH = 14
GENERATED_SYMBOLS = 4000
# Beyond the 100,000 symbols a page carries whole.
SUBSET_SYMBOLS = 110000
# The pages every general test runs on; the C example has tests of its own.
PAGES = ("example", "generated")
TREEMAP_AREA = 1000 * 260


def expected_classes(section):
    if section["empty_area"]:
        return {"free"}
    m = CONVENTION.match(section["name"])
    if not m:
        return {"other"}
    return {"rep-" + m[1].lower(), "chk-" + (m[2] or "none").lower(), "kind-" + m[3].lower()}


def page_rows(report, section):
    """The rows the page shows for a section's symbols (None: the unplaced ones): the output
    mapping's and the ELF's entries of a name at one address make one row, and so do the only
    two entries of a name, one of each source, left at two addresses; pointers stand alone."""
    entries = (report["unplaced_symbols"] if section is None else
               [s for s in report["symbols"] if s["section"] == section])
    partner = {}
    for i, a in enumerate(entries):
        if a["source"] != "[C] elf file" or a["pointer"]:
            continue
        for j, b in enumerate(entries):
            if (b["source"] == "[B] output mapping" and not b["pointer"] and j not in partner
                    and b["name"] == a["name"] and b["address"] == a["address"]):
                partner[i], partner[j] = j, i
                break
    left = {}
    for i, s in enumerate(entries):
        if i not in partner and not s["pointer"]:
            left.setdefault(s["name"], []).append(i)
    for same in left.values():
        if sorted(entries[i]["source"] for i in same) == ["[B] output mapping", "[C] elf file"]:
            partner[same[0]], partner[same[1]] = same[1], same[0]
    return [s for i, s in enumerate(entries)
            if i not in partner or s["source"] == "[C] elf file"]


def all_rows(report):
    rows = page_rows(report, None)
    for name in dict.fromkeys(s["name"] for s in report["sections"]):
        rows += page_rows(report, name)
    return rows


def run(args):
    done = subprocess.run(args, capture_output=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: {done.stdout!r} {done.stderr!r}")


class Pages:
    """The two pages and their reports, built once."""
    dir = None
    cases = {}

    @classmethod
    def build(cls):
        if cls.dir:
            return
        cls.dir = tempfile.TemporaryDirectory(prefix="footprint-html-")
        work = cls.dir.name
        generated = os.path.join(work, "generated.elf")
        run(["sh", os.path.join(SOURCE_DIR, "bench", "image", "make_image.sh"),
             str(GENERATED_SYMBOLS), generated])
        run(["sh", os.path.join(SOURCE_DIR, "tools", "output_mapping", "output_mapping.sh"),
             "readelf", generated, os.path.join(work, "generated.output_mapping")])
        inputs = {
            "example": (os.path.join(SOURCE_DIR, "examples", "image", "footprint.cfg"),
                        os.path.join(IMAGE_DIR, "app_debug.elf"),
                        os.path.join(IMAGE_DIR, "app_debug.output_mapping")),
            "generated": (os.path.join(SOURCE_DIR, "bench", "image", "footprint.cfg"), generated,
                          os.path.join(work, "generated.output_mapping")),
        }
        subset = os.path.join(work, "subset.elf")
        run(["sh", os.path.join(SOURCE_DIR, "bench", "image", "make_image.sh"),
             str(SUBSET_SYMBOLS), subset])
        run(["sh", os.path.join(SOURCE_DIR, "tools", "output_mapping", "output_mapping.sh"),
             "readelf", subset, os.path.join(work, "subset.output_mapping")])
        inputs["subset"] = (os.path.join(SOURCE_DIR, "bench", "image", "footprint.cfg"), subset,
                            os.path.join(work, "subset.output_mapping"))
        c_app = os.path.join(os.path.dirname(IMAGE_DIR), "c_app")
        inputs["c_app"] = (os.path.join(SOURCE_DIR, "examples", "image", "footprint.cfg"),
                           os.path.join(c_app, "c_app.elf"),
                           os.path.join(c_app, "c_app.output_mapping"))
        for name, (cfg, image, mapping) in inputs.items():
            json_path = os.path.join(work, name + ".json")
            html_path = os.path.join(work, name + ".html")
            for option, path in (("-json", json_path), ("-html", html_path)):
                run([FOOTPRINT, cfg, "readelf", image, mapping, option, path])
            with open(json_path, encoding="ascii") as f:
                cls.cases[name] = (html_path, json.load(f))


class HtmlReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Pages.build()
        cls.page = Page()

    @classmethod
    def tearDownClass(cls):
        cls.page.close()

    def open(self, name, fragment=""):
        html_path, self.report = Pages.cases[name]
        self.page.open(html_path, fragment)
        self.page.call("Emulation.setDeviceMetricsOverride",
                       {"width": 1200, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        return html_path

    def evaluate(self, expression):
        return self.page.evaluate(expression)

    def test_page_loads_without_console_message_or_request(self):
        for name in PAGES:
            with self.subTest(page=name):
                html_path = self.open(name)
                self.assertEqual(self.evaluate("document.body.getAttribute('data-ready')"), "true")
                self.assertEqual(self.page.problems(), [])
                with open(html_path, encoding="ascii") as f:
                    text = f.read().replace('"http://www.w3.org/2000/svg"', "")
                self.assertIsNone(re.search(r"(src|href)\s*=|https?:|@import|url\(|fetch\(|XMLHttp",
                                            text.split('<script type="application/json"')[0] +
                                            text.split("</script>")[-2]))

    def test_every_section_can_be_seen_hovered_and_clicked(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                memories = {m["name"]: m for m in self.report["memories"] if m["length"] > 0}
                expected = [i for i, s in enumerate(self.report["sections"])
                            if s["end"] is not None and s["size"] > 0 and any(
                                m["start"] <= s["start"] and s["end"] < m["start"] + m["length"]
                                for m in memories.values())]
                self.assertGreater(len(expected), 10)
                for i in expected:
                    s = self.report["sections"][i]
                    box = self.evaluate(f"""(() => {{
                        const r = document.querySelector(
                            'svg.map.whole rect.section[data-index="{i}"]');
                        r.scrollIntoView({{block: 'center'}});
                        const b = r.getBoundingClientRect();
                        const x = b.left + b.width / 2, y = b.top + b.height / 2;
                        return {{width: b.width, x: x, y: y,
                                 hit: document.elementFromPoint(x, y) === r,
                                 classes: r.getAttribute('class')}};
                    }})()""")
                    self.assertGreaterEqual(box["width"], MIN_WIDTH - 1e-6, s["name"])
                    self.assertTrue(box["hit"], s["name"])
                    self.assertEqual(set(box["classes"].split()) - {"section"}, expected_classes(s))
                    # A real pointer: moved over the box, then a click.
                    for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
                        self.page.call("Input.dispatchMouseEvent", {
                            "type": kind, "x": box["x"], "y": box["y"], "button": "left",
                            "clickCount": 1})
                        if kind == "mouseMoved":
                            tip = self.evaluate("document.getElementById('tip').textContent")
                            self.assertTrue(tip.startswith(s["name"] + "\n"), tip)
                    after = self.evaluate(f"""(() => {{
                        const panel = document.getElementById('symbols').getBoundingClientRect();
                        return {{heading: document.querySelector('#symbols h2').textContent,
                                 top: panel.top, height: window.innerHeight,
                                 selected: [...document.querySelectorAll(
                                     'svg.map.whole rect.section.selected')].map(
                                     r => Number(r.getAttribute('data-index')))}};
                    }})()""")
                    self.assertTrue(after["heading"].startswith("Symbols of " + s["name"] + ": "),
                                    after["heading"])
                    self.assertTrue(-1 <= after["top"] < after["height"], after)
                    self.assertEqual(after["selected"], [i])
                self.assertEqual(self.page.problems(), [])

    def test_sections_are_in_address_order_and_large_ones_to_scale(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                for m in self.report["memories"]:
                    if m["length"] == 0:
                        continue
                    shapes = self.evaluate(f"""[...document.querySelectorAll(
                        'svg.map.whole[data-memory="{m["name"]}"] rect.section')].map(r => ({{
                        index: Number(r.getAttribute('data-index')),
                        x: Number(r.getAttribute('x')),
                        width: Number(r.getAttribute('width'))}}))""")
                    starts = [self.report["sections"][r["index"]]["start"] for r in shapes]
                    by_start = [r for _, r in sorted(zip(starts, shapes), key=lambda p: p[0])]
                    xs = [r["x"] for r in by_start]
                    self.assertEqual(xs, sorted(xs), m["name"])
                    # Sections wider than the least width share one scale.
                    ratios = [r["width"] / self.report["sections"][r["index"]]["size"]
                              for r in shapes if r["width"] > MIN_WIDTH + 1e-6]
                    if ratios:
                        self.assertLess(max(ratios) / min(ratios), 1 + 1e-6, m["name"])
                # The used span of flash and RAM again, free space folded, every section at
                # least its zoom width.
                for memory in ("FLASH", "RAM"):
                    widths = self.evaluate(f"""[...document.querySelectorAll(
                        'svg.map.zoom[data-memory="{memory}"] rect.section')].map(
                        r => [r.getAttribute('data-name'), r.getBoundingClientRect().width])""")
                    used = [s["name"] for s in self.report["sections"] if s["memory"] == memory and
                            s["size"] and not s["empty_area"]]
                    self.assertEqual(sorted(w[0] for w in widths), sorted(used), memory)
                    for section, width in widths:
                        self.assertGreaterEqual(width, ZOOM_MIN_WIDTH - 1e-6, section)

    def test_names_on_bars_only_where_they_fit(self):
        self.open("example")
        labels = self.evaluate("""[...document.querySelectorAll('svg.map text.label')].map(t => {
            const r = t.previousElementSibling.classList.contains('covered') ?
                t.previousElementSibling.previousElementSibling : t.previousElementSibling;
            return [t.textContent, t.getComputedTextLength(), r.getBoundingClientRect().width,
                    r.getAttribute('data-name'), t.classList.contains('beside'),
                    t.closest('svg').getAttribute('data-memory') + ' ' +
                    t.closest('svg').classList.contains('zoom')];
        })""")
        names = [label[0] for label in labels]
        self.assertIn(".NR_CST", names)
        self.assertIn(".FREE_FLASH", names)
        for text, length, width, section, beside, _ in labels:
            self.assertEqual(section, text if text not in ("free", "stack") else section)
            free_or_stack = section in (".FREE_FLASH", ".FREE_RAM", ".stack")
            # The name where it fits; free space and the stack by a word, beside if need be.
            self.assertIn(text, {section} | ({"free", "stack"} if free_or_stack else set()))
            if not beside:
                self.assertLessEqual(length, width, text)
            else:
                self.assertTrue(free_or_stack, section)
        # The stack and the free areas are named on the bars of RAM, whole and zoomed.
        bars = {}
        for _, _, _, section, _, where in labels:
            bars.setdefault(where, set()).add(section)
        self.assertLessEqual({".stack", ".FREE_RAM"}, bars["RAM false"])
        self.assertIn(".stack", bars["RAM true"])
        self.assertIn(".FREE_FLASH", bars["FLASH false"])

    def test_memory_figures_and_honest_hover(self):
        self.open("example")
        figures = self.evaluate("""[...document.querySelectorAll('section.memory')].map(box => ({
            id: box.id, used: box.querySelector('b.used').textContent,
            usedPercent: box.querySelector('b.used-percent').textContent,
            free: box.querySelector('b.free').textContent,
            freePercent: box.querySelector('b.free-percent').textContent}))""")
        expected = [{"id": "memory-" + m["name"], "used": f"{m['used']:,}",
                     "usedPercent": f"{m['used_percent_of_length']:.2f} %",
                     "free": f"{m['free']:,}",
                     "freePercent": f"{m['free_percent_of_length']:.2f} %"}
                    for m in self.report["memories"] if m["length"] > 0]
        self.assertEqual(figures, expected)
        # .CRC: 16 bytes of which its symbol covers 4; KSEG0 first, the physical beside.
        index = next(i for i, s in enumerate(self.report["sections"]) if s["name"] == ".CRC")
        s = self.report["sections"][index]
        tip = self.evaluate(f"""(() => {{
            const r = document.querySelector('svg.map rect.section[data-index="{index}"]');
            r.dispatchEvent(new MouseEvent('mousemove', {{clientX: 10, clientY: 10}}));
            return document.getElementById('tip').textContent;
        }})()""")
        self.assertIn(f"start 0x{s['kseg0_start']:08x} (physical 0x{s['start']:08x})", tip)
        self.assertIn(f"size  {s['size']:,} bytes", tip)
        self.assertIn(f"covered by symbols {s['used']:,} bytes", tip)
        self.assertIn(f"not covered by a symbol {s['size'] - s['used']:,} bytes", tip)
        self.assertNotIn("free", tip)

    def test_click_shows_the_symbols_largest_first_and_a_treemap_to_scale(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                sizes = {}
                for s in self.report["sections"]:
                    sizes[s["name"]] = len(page_rows(self.report, s["name"]))
                section = max(sizes, key=sizes.get)
                index = next(i for i, s in enumerate(self.report["sections"])
                             if s["name"] == section)
                got = self.evaluate(f"""(() => {{
                    document.querySelector('svg.map rect.section[data-index="{index}"]')
                        .dispatchEvent(new MouseEvent('click'));
                    const rows = [...document.querySelectorAll('#section-symbols tbody tr')];
                    const tiles = [...document.querySelectorAll('#treemap rect.tile')].map(r => [
                        Number(r.getAttribute('data-size')),
                        Number(r.getAttribute('width')) * Number(r.getAttribute('height'))]);
                    return {{sizes: rows.map(r => r.cells[3].textContent.replace(/,/g, '')),
                             tiles: tiles,
                             more: document.querySelector('#symbols button.more').textContent}};
                }})()""")
                mine = sorted(page_rows(self.report, section), key=lambda s: -(s["size"] or 0))
                self.assertEqual([int(x) if x != "-" else 0 for x in got["sizes"]],
                                 [s["size"] or 0 for s in mine][:500], section)
                # To scale of the section: its symbols and what no symbol covers fill the box.
                s = self.report["sections"][index]
                whole = max(s["size"], sum(r["size"] or 0 for r in mine) + s["not_covered"])
                total_area = sum(t[1] for t in got["tiles"])
                self.assertAlmostEqual(total_area, TREEMAP_AREA, delta=1)
                self.assertEqual(sum(t[0] for t in got["tiles"]), whole)
                for size, area in got["tiles"]:
                    self.assertAlmostEqual(area / TREEMAP_AREA, size / whole, places=6)
                if len(mine) > 500:
                    self.assertTrue(got["more"].startswith(f"show all {len(mine):,} rows"))
                self.assertEqual(self.page.problems(), [])

    def test_search_by_substring_and_by_pattern(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                rows = all_rows(self.report)

                def search(text, pattern):
                    return self.evaluate(f"""(() => {{
                        const input = document.getElementById('search');
                        document.getElementById('search-regex').checked = {str(pattern).lower()};
                        input.value = {json.dumps(text)};
                        input.dispatchEvent(new Event('input'));
                        return {{count: document.getElementById('search-count').textContent,
                                 hits: [...document.querySelectorAll('#hits tbody tr')].map(
                                     r => [...r.cells].map(c => c.textContent))}};
                    }})()""")

                sections = {s["section"] for s in rows}
                for text, pattern, match in (
                        ("WINDOW", False, lambda n: "window" in n.lower()),
                        ("__element_000", False, lambda n: "__element_000" in n.lower()),
                        ("^r2__.*window$", True, lambda n: re.search(r"^r2__.*window$", n)),
                        (r"^module_0+7__", True, lambda n: re.search(r"^module_0+7__", n))):
                    expected = [s for s in rows if match(s["name"])]
                    if not expected:
                        continue
                    got = search(text, pattern)
                    self.assertTrue(got["count"].startswith(f"{len(expected):,} symbol"),
                                    got["count"])
                    self.assertEqual(len(got["hits"]), min(len(expected), 200))
                    largest = max(expected, key=lambda s: s["size"] or 0)
                    hit = got["hits"][0]
                    self.assertIn(hit[0], {s["name"] for s in expected})
                    self.assertIn(hit[1], sections | {"(no section)"})
                    self.assertIn(hit[2], ("output mapping", "ELF", "output mapping + ELF"))
                    self.assertEqual(hit[3].replace(",", ""), str(largest["size"] or "-"))
                got = search("([", True)
                self.assertTrue(got["count"].startswith("Not a valid regular expression"))
                self.assertEqual(self.page.problems(), [])

    def test_groupings_replica_pairs_and_one_row_per_symbol(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                components = self.evaluate("""[...document.querySelectorAll('#components tbody tr')]
                    .map(r => r.cells[0].textContent)""")
                self.assertEqual(components, [g["name"] for g in self.report["components"]][:50])
                if self.report["source_files"] is None:
                    note = self.evaluate("document.getElementById('source-files-note').textContent")
                    self.assertIn(self.report["source_files_note"], note)
                else:
                    files = self.evaluate("""[...document.querySelectorAll(
                        '#source-files tbody tr')].map(r => r.cells[0].textContent)""")
                    self.assertEqual(files, [g["name"] for g in self.report["source_files"]][:50])
                pairs = self.evaluate("""[...document.querySelectorAll('#replica-pairs tbody tr')]
                    .map(r => [...r.cells].map(c => c.textContent))""")
                self.assertEqual(len(pairs), len(self.report["replica_pairs"]))
                self.assertGreaterEqual(len(pairs), 4)
                for row, p in zip(pairs, self.report["replica_pairs"]):
                    self.assertEqual(row[0], p["name"])
                    self.assertEqual(row[1], p["replica_1"]["section"])
                    self.assertEqual(row[5], p["replica_2"]["section"])
                    self.assertEqual(row[9], "no" if not p["differs"] else
                                     "yes: " + ", ".join(p["differences"]))
                largest = self.evaluate("""[...document.querySelectorAll('#largest tbody tr')]
                    .map(r => [...r.cells].map(c => c.textContent))""")
                keys = [(r[0], r[3]) for r in largest]
                self.assertEqual(len(keys), len(set(keys)))
                expected = sorted((s["size"] or 0 for s in all_rows(self.report)), reverse=True)
                self.assertEqual([int(r[4].replace(",", "")) for r in largest],
                                 [v for v in expected if v > 0][:100])
                self.assertIn("output mapping + ELF", [r[2] for r in largest])

    def test_legend_colours_are_the_bars_and_distinct(self):
        for name in PAGES:
            with self.subTest(page=name):
                self.open(name)
                legend = self.evaluate("""[...document.querySelectorAll('#legend svg.swatch rect')]
                    .map(r => [r.getAttribute('class'), getComputedStyle(r).fill])""")
                fills = [f for _, f in legend]
                self.assertEqual(len(fills), len(set(fills)), legend)
                for cls, fill in legend:
                    selector = "svg.map ." + ".".join(cls.split())
                    bars = self.evaluate(f"""[...document.querySelectorAll('{selector}')]
                        .map(r => getComputedStyle(r).fill)""")
                    self.assertTrue(bars, cls)
                    self.assertEqual(set(bars), {fill}, cls)
                drawn = self.evaluate("""[...new Set([...document.querySelectorAll(
                    'svg.map rect.section')].map(r => getComputedStyle(r).fill))]""")
                self.assertEqual(set(drawn), set(fills) - {legend[-1][1]})

    def test_tables_sort_by_a_column(self):
        self.open("example")
        sizes = self.evaluate("""(() => {
            const table = document.getElementById('sections');
            const th = [...table.tHead.rows[0].cells].find(c => c.textContent === 'Size');
            const column = [...table.tHead.rows[0].cells].indexOf(th);
            const read = () => [...table.tBodies[0].rows].map(r => r.cells[column].textContent);
            th.dispatchEvent(new MouseEvent('click'));
            const first = [read(), th.getAttribute('aria-sort')];
            th.dispatchEvent(new MouseEvent('click'));
            return [first, [read(), th.getAttribute('aria-sort')]];
        })()""")
        values = sorted(s["size"] for s in self.report["sections"])
        # A first click on a size puts the largest first; the next turns it round.
        self.assertEqual([int(v.replace(",", "")) for v in sizes[0][0]], values[::-1])
        self.assertEqual(sizes[0][1], "descending")
        self.assertEqual([int(v.replace(",", "")) for v in sizes[1][0]], values)
        self.assertEqual(sizes[1][1], "ascending")

    def test_symbols_in_no_section_are_listed_on_a_click(self):
        self.open("example")
        got = self.evaluate("""(() => {
            document.getElementById('unplaced').dispatchEvent(new MouseEvent('click'));
            return {heading: document.querySelector('#symbols h2').textContent,
                    names: [...document.querySelectorAll('#section-symbols tbody tr')].map(
                        r => r.cells[0].textContent)};
        })()""")
        rows = page_rows(self.report, None)
        self.assertGreater(len(rows), 0)
        self.assertEqual(got["heading"], f"Symbols in no section: {len(rows)}, largest first")
        self.assertEqual(sorted(got["names"]), sorted(s["name"] for s in rows))
        self.assertEqual(self.page.problems(), [])

    def test_link_to_a_section_opens_its_symbols(self):
        self.open("example", "#section=.R2_CHK_VAR")
        heading = self.evaluate("document.querySelector('#symbols h2').textContent")
        count = len(page_rows(self.report, ".R2_CHK_VAR"))
        self.assertEqual(heading, f"Symbols of .R2_CHK_VAR: {count}, largest first")
        self.assertEqual(self.page.problems(), [])


    def test_region_table_is_the_headline(self):
        for name in ("example", "c_app"):
            with self.subTest(page=name):
                self.open(name)
                got = self.evaluate("""(() => {
                    const t = document.getElementById('regions');
                    return {first: document.querySelector('table').id,
                            heads: [...t.tHead.rows[0].cells].map(c => c.textContent),
                            rows: [...t.tBodies[0].rows].map(r => [...r.cells].map(
                                c => c.textContent))};
                })()""")
                self.assertEqual(got["first"], "regions")
                self.assertEqual(got["heads"][:5], ["Region", "Used", "Size", "%Used", "Free"])
                self.assertIn("known program sections", got["heads"][7])
                self.assertIn("free space sections", got["heads"][8])
                memories = [m for m in self.report["memories"] if m["length"] > 0]
                self.assertEqual([r[0] for r in got["rows"]], [m["name"] for m in memories])
                summary = self.report["summary"]
                known = summary["known_program_sections"]
                free = summary["free_space_sections"]
                for row, m in zip(got["rows"], memories):
                    value = lambda cell: int(cell.split()[-2 if cell.endswith("bytes") else -1]
                                             .replace(",", ""))
                    self.assertEqual(value(row[1]), m["used"])
                    self.assertEqual(value(row[2]), m["length"])
                    self.assertEqual(row[3], f"{m['used_percent_of_length']:.2f} %")
                    self.assertEqual(value(row[4]), m["free"])
                    inside = [s for s in self.report["sections"] if s["size"] and
                              m["start"] <= s["start"] < m["start"] + m["length"]]
                    in_free = sum(s["size"] for s in inside if s["empty_area"])
                    # One figure per meaning: free = the free-space section + bytes in none.
                    self.assertEqual(value(row[6]), m["length"] - sum(s["size"] for s in inside))
                    self.assertEqual(m["free"], in_free + value(row[6]))
                    if in_free:
                        self.assertEqual(value(row[5]), in_free)
                    if m["name"] in ("FLASH", "RAM"):
                        key = m["name"].lower()
                        self.assertEqual(row[7], f"{known[key + '_used_percent_of_length']:.2f} %")
                        self.assertEqual(row[8],
                                         f"{free[key + '_not_free_percent_of_length']:.2f} %")
                # Addresses as linked: RAM at 0xa0000000, flash at 0x9d000000.
                headings = self.evaluate("""[...document.querySelectorAll('section.memory h2')]
                    .map(h => h.textContent)""")
                self.assertTrue(any(h.startswith("RAM  0xa0000000 - 0xa0007fff") for h in headings),
                                headings)
                self.assertTrue(any(h.startswith("FLASH  0x9d000000") for h in headings))
                self.assertEqual(self.page.problems(), [])

    def click_group(self, table, group):
        return self.evaluate(f"""(() => {{
            const row = [...document.querySelectorAll('#{table} tbody tr')].find(
                r => r.cells[0].textContent === {json.dumps(group)});
            row.dispatchEvent(new MouseEvent('click'));
            return {{heading: document.querySelector('#symbols h2').textContent,
                     names: [...document.querySelectorAll('#section-symbols tbody tr')].map(
                         r => r.cells[0].textContent),
                     groups: [...document.querySelectorAll('#treemap rect.group')].map(
                         r => r.getAttribute('data-group')),
                     tiles: [...document.querySelectorAll('#treemap rect.tile')].map(r => [
                         Number(r.getAttribute('data-size')),
                         Number(r.getAttribute('width')) * Number(r.getAttribute('height'))])}};
        }})()""")

    def test_click_on_a_component_or_file_lists_its_symbols_and_their_treemap(self):
        self.open("c_app")
        rows = all_rows(self.report)
        got = self.click_group("components", "logbook")
        mine = [r for r in rows if r["name"].startswith("logbook__")]
        self.assertEqual(got["heading"], f"Symbols of component logbook: {len(mine)}, "
                         "largest first")
        self.assertEqual(sorted(got["names"]), sorted(r["name"] for r in mine))
        self.assertEqual(sorted(got["groups"]), sorted({r["section"] for r in mine}))
        total = sum(r["size"] for r in mine)
        self.assertEqual(sum(t[0] for t in got["tiles"]), total)
        for size, area in got["tiles"]:
            self.assertAlmostEqual(area / TREEMAP_AREA, size / total, places=6)
        # A source file: the symbols sensor.c defines, its statics at any depth included.
        sensor = next(g["name"] for g in self.report["source_files"]
                      if g["name"].endswith("/sensor.c"))
        got = self.click_group("source-files", sensor)
        self.assertEqual(sorted(re.sub(r"\.\d+$", ".N", n) for n in got["names"]),
                         sorted(["calibration", "count", "reads.N", "reads.N", "sensor__init",
                                 "sensor__raw", "sensor__read", "sensor__reads"]))
        self.assertEqual(self.page.problems(), [])

    def test_treemap_shows_what_no_symbol_covers_to_scale(self):
        self.open("c_app")
        index = next(i for i, s in enumerate(self.report["sections"]) if s["name"] == ".NR_CST")
        s = self.report["sections"][index]
        self.assertGreater(s["not_covered"], 40)  # the string literals of logbook.c
        got = self.evaluate(f"""(() => {{
            document.querySelector('svg.map rect.section[data-index="{index}"]')
                .dispatchEvent(new MouseEvent('click'));
            return [...document.querySelectorAll('#treemap rect.tile')].map(r => [
                r.getAttribute('class'), Number(r.getAttribute('data-size')),
                Number(r.getAttribute('width')) * Number(r.getAttribute('height'))]);
        }})()""")
        uncovered = [t for t in got if "uncovered" in t[0].split()]
        self.assertEqual([t[1] for t in uncovered], [s["not_covered"]])
        self.assertEqual(sum(t[1] for t in got), s["size"])
        for _, size, area in got:
            self.assertAlmostEqual(area / TREEMAP_AREA, size / s["size"], places=6)
        groups = self.evaluate("""[...document.querySelectorAll('#treemap rect.group')].map(
            r => r.getAttribute('data-group'))""")
        self.assertIn("checksum", groups)

    def test_search_by_address(self):
        self.open("c_app")
        by_name = {r["name"]: r for r in all_rows(self.report)}
        for name, view in (("calibration", 0x80000000), ("logbook__text", 0xa0000000)):
            r = by_name[name]
            where = f"0x{(r['address'] + r['size'] // 2) | view:08x}"
            got = self.evaluate(f"""(() => {{
                const input = document.getElementById('search');
                document.getElementById('search-regex').checked = false;
                input.value = {json.dumps(where)};
                input.dispatchEvent(new Event('input'));
                return {{count: document.getElementById('search-count').textContent,
                         bytes: document.getElementById('search-bytes').textContent,
                         hits: [...document.querySelectorAll('#hits tbody tr')].map(
                             r => [...r.cells].map(c => c.textContent))}};
            }})()""")
            self.assertTrue(got["count"].startswith("1 symbol matches the address."), got)
            self.assertIn(f"lies in {r['section']}", got["count"])
            self.assertEqual(got["hits"][0][0], name)
            self.assertEqual(got["hits"][0][4], f"0x{r['address'] | view:08x}")
            memory = "FLASH" if view == 0x80000000 else "RAM"
            self.assertTrue(got["bytes"].startswith(f"Bytes of the matches: {memory} "
                                                    f"{r['size']:,} ("), got["bytes"])
        self.assertEqual(self.page.problems(), [])

    def test_a_change_of_the_fragment_opens_a_section_or_a_symbol(self):
        self.open("example")
        heading = self.evaluate("""new Promise(done => {
            window.addEventListener('hashchange', () => setTimeout(() => done(
                document.querySelector('#symbols h2').textContent), 0), {once: true});
            location.hash = '#section=.R1_FN';
        })""")
        count = len(page_rows(self.report, ".R1_FN"))
        self.assertEqual(heading, f"Symbols of .R1_FN: {count}, largest first")
        got = self.evaluate("""new Promise(done => {
            window.addEventListener('hashchange', () => setTimeout(() => done({
                heading: document.querySelector('#symbols h2').textContent,
                marked: [...document.querySelectorAll('#section-symbols tr.selected')].map(
                    r => r.cells[0].textContent)}), 0), {once: true});
            location.hash = '#symbol=calibration_table';
        })""")
        self.assertTrue(got["heading"].startswith("Symbols of .NR_CST: "), got)
        self.assertEqual(got["marked"], ["calibration_table"])
        self.assertEqual(self.page.problems(), [])

    def test_search_over_a_subset_says_so_and_counts_a_component_whole(self):
        self.open("subset")
        embedded = self.evaluate("""(() => {
            const data = JSON.parse(document.getElementById('footprint-data').textContent);
            return [data.page_symbols_per_section, data.page_symbols.length];
        })()""")
        self.assertEqual(embedded[0], 200)
        component = next(g for g in self.report["components"] if g["name"] == "module_0047")
        got = self.evaluate("""(() => {
            const input = document.getElementById('search');
            document.getElementById('search-regex').checked = false;
            input.value = 'module_0047__';
            input.dispatchEvent(new Event('input'));
            return {count: document.getElementById('search-count').textContent,
                    rows: document.querySelectorAll('#hits tbody tr').length};
        })()""")
        carried = embedded[1]
        self.assertLess(got["rows"], component["symbol_count"])
        self.assertIn(f"The page carries a subset: {carried:,} of "
                      f"{self.report['symbol_count'] + self.report['unplaced_symbol_count']:,} "
                      "symbols", got["count"])
        self.assertIn(f"Component module_0047: {component['symbol_count']:,} symbols in all, "
                      f"{component['bytes']:,} bytes.", got["count"])
        self.assertEqual(self.page.problems(), [])

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
