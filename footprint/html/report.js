// The memory map page of footprint. It reads the report embedded in the page and builds the
// maps, the tables, the search and the symbol panel; nothing is fetched.
"use strict";
(function () {
  const report = JSON.parse(document.getElementById("footprint-data").textContent);
  const sections = report.sections;
  const convention = /^\.(NR|R1|R2|R)_(?:(NS|S|CHK|NCHK)_)?(VAR|CST|FN)$/;
  // Maps are drawn at this many pixels, unscaled, so that a section's least width is real.
  const mapWidth = 1000;
  const mapHeight = 44;
  // The least width of a non-empty section on a map, and of a fold of free space.
  const minWidth = 3;
  const zoomMinWidth = 14;
  const foldWidth = 8;
  const shownLargest = 100;
  const shownHits = 200;
  const shownRows = 500;
  const treemapShown = 400;

  // Names are bytes carried as one character each (U+0000 to U+00FF); shown as UTF-8 when
  // they are valid UTF-8, else as they are.
  const utf8 = typeof TextDecoder === "undefined" ? null : new TextDecoder("utf-8", { fatal: true });
  function shown(name) {
    if (name === null) return "(none)";
    if (!utf8 || !/[\u0080-\u00ff]/.test(name)) return name;
    const bytes = new Uint8Array(name.length);
    for (let i = 0; i < name.length; ++i) bytes[i] = name.charCodeAt(i) & 0xff;
    try {
      return utf8.decode(bytes);
    } catch (e) {
      return name;
    }
  }
  const hex = (v) => "0x" + (v >>> 0).toString(16).padStart(8, "0");
  // Addresses as the image is linked (as readelf shows them): a memory's elements in the
  // view of its origin in the configuration (flash through KSEG0, RAM at 0xa0000000 through
  // KSEG1 in the example), the physical beside. An element of no memory (an empty section)
  // takes the view of the memory its address lies in, else KSEG0.
  const viewOf = new Map(report.memories.map((m) => [m.name, (m.origin & 0xe0000000) >>> 0]));
  const viewAt = (p) => {
    const m = report.memories.find((r) => r.length > 0 && p >= r.start && p - r.start < r.length);
    return m ? viewOf.get(m.name) : 0x80000000;
  };
  const linkedOf = (v, memory) => ((v & 0x1fffffff) | (viewOf.has(memory) ? viewOf.get(memory) :
    viewAt((v & 0x1fffffff) >>> 0))) >>> 0;
  const linked = (v, memory) => hex(linkedOf(v, memory));
  const memoryUsed = new Map(report.memories.map((m) => [m.name, m.used]));
  const both = (v, memory) => linked(v, memory) + " (physical " + hex(v) + ")";
  // The component of a symbol, as the report groups them: its name before the first "__".
  const componentOf = (n) => {
    const at = n.indexOf("__");
    return at <= 0 ? "(none)" : n.slice(0, at);
  };
  const files = report.files;
  const fileOf = (r) => (r[7] === undefined || r[7] === null ? null : r[7] < 0 ?
    "(not in the debug information)" : files[r[7]]);
  const memoryOfRow = (r) => (r[3] < 0 ? null : report.sections[r[3]].memory);
  const number = (v) => (v === null || v === undefined ? "-" : v.toLocaleString("en-US"));
  const percent = (v) => (v === null || v === undefined ? "-" : v.toFixed(2) + " %");

  function element(tag, attributes, text) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svgElement(tag, attributes) {
    const e = document.createElementNS("http://www.w3.org/2000/svg", tag);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
    return e;
  }

  // The colour classes of a section: replication and kind give the fill (each pair its own
  // colour), sharing or checking the outline; free space; anything outside the convention.
  const replicationNames = { r1: "replica 1", r2: "replica 2", r: "replicated",
    nr: "non-replicated" };
  const kindNames = { var: "variables", cst: "constants", fn: "functions" };
  function classesOf(s) {
    if (s.empty_area) return "free";
    const m = convention.exec(s.name);
    if (!m) return "other";
    return "rep-" + m[1].toLowerCase() + " chk-" + (m[2] || "none").toLowerCase() + " kind-" +
      m[3].toLowerCase();
  }
  // The fill class of a section and what the legend says of it.
  function fillOf(s) {
    if (s.empty_area) return ["free", "free space"];
    const m = convention.exec(s.name);
    if (!m) return ["other", "other sections"];
    const r = m[1].toLowerCase(), k = m[3].toLowerCase();
    return ["rep-" + r + " kind-" + k, replicationNames[r] + " " + kindNames[k]];
  }

  // The page's symbol rows, by section index; -1 for the unplaced ones. A row is
  // [name, address, size, section, sources, pointer, disagreement].
  const sourceNames = { B: "output mapping", C: "ELF", BC: "output mapping + ELF" };
  const bySection = new Map();
  const sectionIndex = new Map();
  sections.forEach((s, i) => {
    if (!sectionIndex.has(s.name)) sectionIndex.set(s.name, []);
    sectionIndex.get(s.name).push(i);
    bySection.set(i, []);
  });
  bySection.set(-1, []);
  const rows = report.page_symbols;
  for (const row of rows) bySection.get(row[3]).push(row);
  const sectionName = (i) => (i < 0 ? "(no section)" : shown(sections[i].name));
  const bySize = (a, b) => (b[2] || 0) - (a[2] || 0);

  const tip = element("div", { id: "tip" });
  document.body.appendChild(tip);
  function showTip(event, text) {
    tip.textContent = text;
    tip.style.display = "block";
    tip.style.left = Math.max(0, Math.min(event.clientX + 12, window.innerWidth - 360)) + "px";
    tip.style.top = event.clientY + 14 + "px";
  }
  function hideTip() {
    tip.style.display = "none";
  }
  function details(s) {
    const lines = [shown(s.name)];
    if (s.description) lines.push(s.description);
    lines.push("start " + both(s.start, s.memory));
    if (s.end !== null) lines.push("end   " + both(s.end, s.memory));
    lines.push("size  " + number(s.size) + " bytes");
    if (s.used !== null && !s.empty_area) {
      lines.push("covered by symbols " + number(s.used) + " bytes");
      lines.push("not covered by a symbol " + number(s.not_covered) + " bytes");
    }
    lines.push("symbols " + number(bySection.get(sections.indexOf(s)).length));
    if (s.empty_area) lines.push("free space: counts in no use");
    return lines.join("\n");
  }

  const app = document.getElementById("app");
  document.title = "footprint: " + shown(report.image);
  app.appendChild(element("h1", {}, "Memory map of " + shown(report.image)));
  app.appendChild(element("p", { class: "meta" }, "Configuration " + shown(report.configuration) +
    ", output mapping " + shown(report.output_mapping) + ", generated " + report.generated));

  const selectListeners = [];
  function selectSection(i, scroll) {
    for (const f of selectListeners) f(i);
    if (scroll) panel.scrollIntoView({ block: "start" });
  }

  // Widths of intervals on a bar of `width` pixels: each {len, min, fixed}; a fixed one
  // keeps its width, the others share the rest in proportion to their length, none below
  // its least width.
  function solveWidths(intervals, width) {
    const fixed = intervals.reduce((t, v) => t + (v.fixed || 0), 0);
    const room = Math.max(width - fixed, 0);
    const pinned = new Array(intervals.length).fill(false);
    let k = 0;
    for (let round = 0; round < 50; ++round) {
      let length = 0, pinnedWidth = 0;
      intervals.forEach((v, i) => {
        if (v.fixed !== undefined) return;
        if (pinned[i]) pinnedWidth += v.min;
        else length += v.len;
      });
      k = length > 0 ? Math.max(room - pinnedWidth, 0) / length : 0;
      let changed = false;
      intervals.forEach((v, i) => {
        if (v.fixed === undefined && !pinned[i] && v.len * k < v.min) {
          pinned[i] = true;
          changed = true;
        }
      });
      if (!changed) break;
    }
    const widths = intervals.map((v, i) => (v.fixed !== undefined ? v.fixed :
      pinned[i] ? v.min : v.len * k));
    // Too many sections for their least width: all shrink alike.
    const flexible = widths.reduce((t, w, i) => t + (intervals[i].fixed === undefined ? w : 0), 0);
    if (flexible > room && flexible > 0) {
      const f = room / flexible;
      widths.forEach((w, i) => { if (intervals[i].fixed === undefined) widths[i] = w * f; });
    }
    return widths;
  }

  // A scale from addresses to pixels over `cuts` (sorted addresses, one past each last
  // byte included) with their widths.
  function scaleOf(cuts, widths) {
    const xs = [0];
    for (const w of widths) xs.push(xs[xs.length - 1] + w);
    return (a) => {
      let lo = 0, hi = cuts.length - 1;
      if (a <= cuts[0]) return 0;
      if (a >= cuts[hi]) return xs[hi];
      while (hi - lo > 1) {
        const mid = (lo + hi) >> 1;
        if (cuts[mid] <= a) lo = mid; else hi = mid;
      }
      return xs[lo] + ((a - cuts[lo]) / (cuts[hi] - cuts[lo])) * (xs[hi] - xs[lo]);
    };
  }

  function nonEmpty(s) {
    return s.end !== null && s.size > 0;
  }
  function within(m, s) {
    return s.start >= m.start && s.end < m.start + m.length;
  }

  // The whole memory: every non-empty section at least minWidth pixels, the rest to scale.
  function memoryScale(m, drawn) {
    const set = new Set([m.start, m.start + m.length]);
    for (const s of drawn) { set.add(s.start); set.add(s.end + 1); }
    const cuts = [...set].sort((a, b) => a - b);
    const intervals = [];
    for (let i = 0; i + 1 < cuts.length; ++i) {
      const covered = drawn.some((s) => s.start <= cuts[i] && s.end + 1 >= cuts[i + 1]);
      intervals.push({ len: cuts[i + 1] - cuts[i], min: covered ? minWidth : 0 });
    }
    return scaleOf(cuts, solveWidths(intervals, mapWidth));
  }

  // The used space only: the sections other than free space end to end, each gap between
  // them folded to foldWidth pixels.
  function zoomScale(used) {
    const set = new Set();
    for (const s of used) { set.add(s.start); set.add(s.end + 1); }
    const cuts = [...set].sort((a, b) => a - b);
    const intervals = [];
    const folds = [];
    for (let i = 0; i + 1 < cuts.length; ++i) {
      const covered = used.some((s) => s.start <= cuts[i] && s.end + 1 >= cuts[i + 1]);
      if (covered) {
        intervals.push({ len: cuts[i + 1] - cuts[i], min: zoomMinWidth });
      } else {
        intervals.push({ len: cuts[i + 1] - cuts[i], min: 0, fixed: foldWidth });
        folds.push([cuts[i], cuts[i + 1]]);
      }
    }
    return { scale: scaleOf(cuts, solveWidths(intervals, mapWidth)), folds: folds };
  }

  // A bar of the sections in `drawn` on `scale`; the blocks behind them when given.
  function bar(attributes, drawn, scale, blocks, folds, memory) {
    const svg = svgElement("svg", Object.assign({ width: mapWidth, height: mapHeight,
      viewBox: "0 0 " + mapWidth + " " + mapHeight }, attributes));
    for (const b of blocks || []) {
      const x = scale(b.start);
      const r = svgElement("rect", { class: "block", x: x, y: 1,
        width: Math.max(scale(b.end + 1) - x, 1), height: mapHeight - 2, "data-block": b.number });
      const text = "block " + b.number + " (" + b.section_count + " sections)\nstart " +
        both(b.start, b.memory) + "\nend   " + both(b.end, b.memory) + "\nsize  " +
        number(b.size) + " bytes";
      r.addEventListener("mousemove", (e) => showTip(e, text));
      r.addEventListener("mouseleave", hideTip);
      svg.appendChild(r);
    }
    for (const [from, to] of folds || []) {
      const x = scale(from);
      const r = svgElement("rect", { class: "fold", x: x, y: 5, width: scale(to) - x,
        height: mapHeight - 10 });
      const text = number(to - from) + " bytes from " + linked(from, memory) + " folded (no " +
        "section other than free space)";
      r.addEventListener("mousemove", (e) => showTip(e, text));
      r.addEventListener("mouseleave", hideTip);
      svg.appendChild(r);
    }
    // Larger first, so that a section inside another stays on top of it.
    const order = drawn.slice().sort((a, b) => b.size - a.size);
    for (const s of order) {
      const i = sections.indexOf(s);
      const x = scale(s.start);
      const w = scale(s.end + 1) - x;
      const r = svgElement("rect", { class: "section " + classesOf(s), x: x, y: 5, width: w,
        height: mapHeight - 10, "data-index": i, "data-name": s.name });
      r.addEventListener("mousemove", (e) => showTip(e, details(s)));
      r.addEventListener("mouseleave", hideTip);
      r.addEventListener("click", () => selectSection(i, true));
      svg.appendChild(r);
      if (!s.empty_area && s.used > 0) {
        svg.appendChild(svgElement("rect", { class: "covered", x: x, y: mapHeight - 11,
          width: (w * s.used) / s.size, height: 6 }));
      }
      // The name where it fits; free space and the stack are named however narrow: by a
      // word where the name does not fit, beside the bar where the word does not either.
      const fitsIn = (l) => w >= l.length * 7 + 6;
      const word = s.empty_area ? "free" : /stack/i.test(s.name) ? "stack" : null;
      const label = fitsIn(shown(s.name)) ? shown(s.name) : word;
      if (label !== null) {
        const inside = fitsIn(label);
        const after = x + w + 2 + label.length * 7 <= mapWidth;
        const t = svgElement("text", { class: inside ? "label" : "label beside",
          x: inside ? x + 3 : after ? x + w + 2 : x - 2, y: mapHeight / 2 + 1,
          "text-anchor": inside || after ? "start" : "end", "data-for": s.name });
        t.textContent = label;
        svg.appendChild(t);
      }
    }
    selectListeners.push((i) => {
      for (const r of svg.querySelectorAll("rect.section")) {
        r.classList.toggle("selected", Number(r.getAttribute("data-index")) === i);
      }
    });
    return svg;
  }

  function drawMemory(m) {
    const box = element("section", { class: "memory", id: "memory-" + m.name });
    box.appendChild(element("h2", {}, m.name + "  " + linked(m.start, m.name) + " - " +
      linked(m.start + m.length - 1, m.name) + "  (physical " + hex(m.start) + " - " +
      hex(m.start + m.length - 1) + ", " + number(m.length) + " bytes)"));
    const f = element("p", { class: "figures" });
    f.appendChild(document.createTextNode("used "));
    f.appendChild(element("b", { class: "used" }, number(m.used)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "used-percent" }, percent(m.used_percent_of_length)));
    f.appendChild(document.createTextNode("), free (length - used) "));
    f.appendChild(element("b", { class: "free" }, number(m.free)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "free-percent" }, percent(m.free_percent_of_length)));
    f.appendChild(document.createTextNode(")"));
    box.appendChild(f);
    const drawn = sections.filter((s) => nonEmpty(s) && within(m, s));
    const blocks = report.blocks.filter((b) => b.end !== null && within(m, b));
    box.appendChild(bar({ class: "map whole", "data-memory": m.name }, drawn, memoryScale(m, drawn),
      blocks, null, m.name));
    const used = drawn.filter((s) => !s.empty_area);
    if (used.length > 0) {
      const zoom = zoomScale(used);
      if (zoom.folds.length > 0 || used.length < drawn.length) {
        box.appendChild(element("p", { class: "note" }, "Used space only, free space and gaps " +
          "folded (" + number(used.length) + " sections):"));
        box.appendChild(bar({ class: "map zoom", "data-memory": m.name }, used, zoom.scale, null,
          zoom.folds, m.name));
      }
    }
    app.appendChild(box);
  }

  // The headline: the region table of the linker's memory usage (Region | Used | Size |
  // %Used | Free), one row per memory, with the usage summary's two percentages beside it,
  // each labelled for what it counts, and the free bytes split by what they are.
  {
    const summary = report.summary;
    const k = summary.known_program_sections;
    const fr = summary.free_space_sections;
    const byFree = { FLASH: fr.flash_not_free_percent_of_length,
      RAM: fr.ram_not_free_percent_of_length };
    const byKnown = { FLASH: k.flash_used_percent_of_length, RAM: k.ram_used_percent_of_length };
    const table = element("table", { id: "regions" });
    const head = element("tr");
    for (const [t, numeric] of [["Region", false], ["Used", true], ["Size", true],
      ["%Used", true], ["Free", true], ["Free-space section", false],
      ["In no section (alignment padding)", true],
      ["Summary: known program sections (used / size)", true],
      ["Summary: free space sections ((size - free-space section) / size)", true]]) {
      head.appendChild(element("th", numeric ? { class: "num" } : {}, t));
    }
    const thead = element("thead");
    thead.appendChild(head);
    table.appendChild(thead);
    const body = element("tbody");
    for (const m of report.memories) {
      if (m.length === 0) continue;
      const inside = sections.filter((s) => s.size > 0 && s.start >= m.start &&
        s.start - m.start < m.length);
      const free = inside.filter((s) => s.empty_area);
      const inSections = inside.reduce((t, s) => t + s.size, 0);
      const freeBytes = free.reduce((t, s) => t + s.size, 0);
      const tr = element("tr", { "data-memory": m.name });
      const cells = [[m.name, false], [number(m.used), true], [number(m.length), true],
        [percent(m.used_percent_of_length), true], [number(m.free), true],
        [free.length ? free.map((s) => shown(s.name)).join(", ") + " " + number(freeBytes) +
          " bytes" : "-", false],
        [number(m.length - inSections), true],
        [m.name in byKnown ? percent(byKnown[m.name]) : "-", true],
        [m.name in byFree ? percent(byFree[m.name]) : "-", true]];
      for (const [v, numeric] of cells) tr.appendChild(element("td", numeric ? { class: "num" } :
        {}, v));
      body.appendChild(tr);
    }
    table.appendChild(body);
    app.appendChild(table);
    app.appendChild(element("p", { class: "note", id: "regions-note" }, "Used: the sizes of the " +
      "memory's sections, free-space sections left out. Free = Size - Used: the free-space " +
      "section plus the bytes in no section (alignment padding between sections, or space " +
      "that no section takes). The summary of footprint -csv prints both percentages: by known " +
      "program sections (Used / Size, the %Used here) and by free space sections (what the " +
      "free-space section leaves)."));
  }

  // The legend: one entry per fill that a map shows, with the bars' own classes.
  const legend = element("div", { class: "legend", id: "legend" });
  app.appendChild(legend);
  {
    const seen = new Map();
    for (const s of sections) {
      if (!nonEmpty(s)) continue;
      const [cls, label] = fillOf(s);
      if (!seen.has(cls)) seen.set(cls, label);
    }
    const entries = [...seen.entries()];
    entries.push(["covered", "bytes covered by symbols (the rest of a section is not covered " +
      "by a symbol: string literals, tables; not free)"]);
    for (const [cls, label] of entries) {
      const item = element("span", { class: "legend-item" });
      const swatch = svgElement("svg", { class: "swatch", width: 14, height: 14 });
      swatch.appendChild(svgElement("rect", { class: cls, x: 0.5, y: 0.5, width: 13,
        height: 13 }));
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(label));
      legend.appendChild(item);
    }
    legend.appendChild(element("span", {}, "outline: solid checked, dashed non checked, dotted " +
      "shared or non shared"));
  }
  for (const m of report.memories) {
    if (m.length > 0) drawMemory(m);
  }

  // A table whose column heads sort it; `rows` are arrays of cell values, `columns` give
  // the title, whether the column is numeric, and how a value is shown. At most `limit`
  // rows are drawn (0: all), with a button for the rest.
  function sortableTable(id, columns, tableRows, onRow, limit) {
    const wrap = element("div", { class: "table" });
    const table = element("table", { id: id });
    const head = element("tr");
    const body = element("tbody");
    let order = tableRows.map((_, i) => i);
    let shownCount = limit || tableRows.length;
    const more = element("button", { type: "button", class: "more" });
    function fill() {
      body.textContent = "";
      const part = document.createDocumentFragment();
      for (const i of order.slice(0, shownCount)) {
        const tr = element("tr", { "data-row": i });
        columns.forEach((c, j) => {
          tr.appendChild(element("td", c.numeric ? { class: "num" } : {}, c.show(tableRows[i][j])));
        });
        if (onRow) tr.addEventListener("click", () => onRow(i));
        part.appendChild(tr);
      }
      body.appendChild(part);
      const left = tableRows.length - Math.min(shownCount, tableRows.length);
      more.textContent = "show all " + number(tableRows.length) + " rows (" + number(left) +
        " more)";
      more.style.display = left > 0 ? "" : "none";
    }
    more.addEventListener("click", () => { shownCount = tableRows.length; fill(); });
    columns.forEach((c, j) => {
      const th = element("th", c.numeric ? { class: "num" } : {}, c.title);
      th.addEventListener("click", () => {
        // A first click on a figure puts the largest first; each next click turns it round.
        const now = th.getAttribute("aria-sort");
        const descending = now === null ? Boolean(c.numeric) : now === "ascending";
        for (const other of head.children) other.removeAttribute("aria-sort");
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
        const key = (i) => tableRows[i][j];
        order.sort((a, b) => {
          const ka = key(a), kb = key(b);
          let d = 0;
          if (ka === null || kb === null) d = (ka === null) - (kb === null);
          else if (c.numeric) d = ka - kb;
          else d = ka < kb ? -1 : ka > kb ? 1 : 0;
          return (descending ? -d : d) || a - b;
        });
        fill();
      });
      head.appendChild(th);
    });
    const thead = element("thead");
    thead.appendChild(head);
    table.appendChild(thead);
    table.appendChild(body);
    fill();
    wrap.appendChild(table);
    wrap.appendChild(more);
    return wrap;
  }
  const text = { show: (v) => (v === null ? "-" : String(v)) };
  const name = { show: shown };
  const num = { numeric: true, show: number };
  const addr = { numeric: true, show: (v) => (v === null ? "-" : hex(v)) };
  const phys = { numeric: true, show: (v) => (v === null ? "-" : hex(v)) };
  const pct = { numeric: true, show: percent };
  const fileName = { show: (v) => (v === null ? "-" : shown(v)) };
  const col = (title, kind) => Object.assign({ title: title }, kind);

  app.appendChild(element("h2", {}, "Sections"));
  // Symbols: distinct ones, a symbol that both the output mapping and the ELF list counted
  // once, as everywhere on the page and in the report's symbol_count; how many both list
  // beside.
  const sectionRows = sections.map((s, i) => [s.name, s.block, s.memory,
    linkedOf(s.start, s.memory), s.start, s.end === null ? null : linkedOf(s.end, s.memory),
    s.size, s.empty_area ? null : s.used, s.empty_area ? null : s.not_covered,
    s.size && !s.empty_area ? (s.used * 100) / s.size : null, s.description,
    s.symbol_count, s.both_sources_count]);
  const sectionTable = sortableTable("sections", [col("Section", name), col("Block", num),
    col("Memory", text), col("Start (as linked)", addr), col("Physical", phys),
    col("End (as linked)", addr), col("Size", num), col("Covered by symbols", num),
    col("Not covered by a symbol", num), col("Covered %", pct), col("Description", text),
    col("Symbols", num), col("Listed by both sources", num)], sectionRows,
  (i) => selectSection(i, true));
  app.appendChild(sectionTable);
  selectListeners.push((i) => {
    for (const tr of sectionTable.querySelector("tbody").rows) {
      tr.classList.toggle("selected", Number(tr.getAttribute("data-row")) === i);
    }
  });

  // The symbols of the selected section: a treemap and a table, largest first.
  const panel = element("section", { id: "symbols" });
  panel.appendChild(element("h2", {}, "Symbols of a section"));
  panel.appendChild(element("p", { class: "note" }, "Click a section on a map or in a table."));
  app.appendChild(panel);
  const symbolColumns = [col("Symbol", name), col("Address (as linked)", addr),
    col("Physical", phys), col("Size", num), col("Pointer", text), col("Sources", text),
    col("Sources disagree", text), col("Component", text), col("Source file", fileName)];
  const symbolCells = (r) => [r[0], linkedOf(r[1], memoryOfRow(r)), r[1], r[2],
    r[5] ? "yes" : "no", sourceNames[r[4]], r[6], componentOf(shown(r[0])), fileOf(r)];

  // Squarified treemap of `items` ([size, row]) in a w x h box: rectangles whose areas are
  // in proportion to the sizes.
  function squarify(items, x, y, w, h, out) {
    let total = items.reduce((t, it) => t + it[0], 0);
    let i = 0;
    while (i < items.length && total > 0) {
      const horizontal = w >= h;
      const side = horizontal ? h : w;
      const scale = (w * h) / total;
      let row = [], rowSum = 0, worst = Infinity;
      while (i < items.length) {
        const area = items[i][0] * scale;
        const sum = rowSum + area;
        const thick = sum / side;
        let rowWorst = 0;
        for (const a of row.concat([area])) {
          rowWorst = Math.max(rowWorst, Math.max(thick * thick / a, a / (thick * thick)));
        }
        if (row.length > 0 && rowWorst > worst) break;
        row.push(area);
        rowSum = sum;
        worst = rowWorst;
        ++i;
      }
      const thick = rowSum / side;
      let offset = 0;
      for (let j = 0; j < row.length; ++j) {
        const length = row[j] / thick;
        const item = items[i - row.length + j];
        if (horizontal) out.push([x, y + offset, thick, length, item]);
        else out.push([x + offset, y, length, thick, item]);
        offset += length;
      }
      const used = rowSum / scale;
      total -= used;
      if (horizontal) { x += thick; w -= thick; } else { y += thick; h -= thick; }
    }
  }

  // The treemap of `list` (page rows) in a box whose area stands for `total` bytes, to
  // scale: the symbols grouped by `groupOf` (each group's tiles inside a rectangle of its
  // own), the `uncovered` bytes that no symbol covers as a tile of their own, and bytes
  // covered only by symbols without a size as one more; a tile's area is in proportion to
  // its bytes. At most treemapShown symbols get a tile; the rest of a group is one tile.
  function treemap(list, total, uncovered, groupOf) {
    const width = mapWidth, height = 260;
    const sized = list.filter((r) => r[2] > 0);
    const symbolBytes = sized.reduce((t, r) => t + r[2], 0);
    // Overlapping symbols can cover more than the whole: then their sum is the whole.
    const whole = Math.max(total, symbolBytes + uncovered);
    const unsized = whole - symbolBytes - uncovered;
    const groups = new Map();
    for (const r of sized) {
      const g = groupOf(r);
      if (!groups.has(g)) groups.set(g, []);
      groups.get(g).push(r);
    }
    const top = [...groups.entries()].map(([g, rs]) =>
      [rs.reduce((t, r) => t + r[2], 0), { group: g, rows: rs }]).sort((a, b) => b[0] - a[0]);
    if (uncovered > 0) {
      top.push([uncovered, { special: "uncovered", label: "not covered by a symbol (" +
        number(uncovered) + " B)\nstring literals, padding, data without a symbol" }]);
    }
    if (unsized > 0) {
      top.push([unsized, { special: "unsized", label: "symbols without a size (" +
        number(unsized) + " B)" }]);
    }
    const svg = svgElement("svg", { id: "treemap", width: width, height: height,
      viewBox: "0 0 " + width + " " + height, "data-whole": whole });
    const tile = (x, y, w, h, bytes, cls, label, attributes) => {
      const rect = svgElement("rect", Object.assign({ class: "tile " + cls, x: x, y: y,
        width: w, height: h, "data-size": bytes }, attributes || {}));
      rect.addEventListener("mousemove", (e) => showTip(e, label));
      rect.addEventListener("mouseleave", hideTip);
      svg.appendChild(rect);
      // Its name and size where they fit, else its name alone.
      const first = label.split("\n")[0];
      const short = first.replace(/ \([^)]*\)$/, "");
      const text = [first, short].find((l) => w >= l.length * 6.5 + 6);
      if (text !== undefined && h >= 16) {
        const t = svgElement("text", { class: "label", x: x + 3, y: y + 13 });
        t.textContent = text;
        svg.appendChild(t);
      }
    };
    const boxes = [];
    squarify(top, 0, 0, width, height, boxes);
    let budget = treemapShown;
    for (const [x, y, w, h, item] of boxes) {
      const what = item[1];
      if (what.special) {
        tile(x, y, w, h, item[0], what.special, what.label);
        continue;
      }
      const rows = what.rows.slice().sort(bySize);
      const kept = rows.slice(0, Math.max(budget, 0)).map((r) => [r[2], r]);
      const tiled = kept.length;
      budget -= tiled;
      const rest = rows.slice(tiled).reduce((t, r) => t + r[2], 0);
      if (rest > 0) kept.push([rest, null]);
      const inner = [];
      squarify(kept, x, y, w, h, inner);
      for (const [ix, iy, iw, ih, it] of inner) {
        const r = it[1];
        if (r) {
          tile(ix, iy, iw, ih, it[0], "symbol", shown(r[0]) + " (" + number(r[2]) + " B)\n" +
            shown(what.group) + "\n" + number(r[2]) + " bytes at " + both(r[1], memoryOfRow(r)),
          { "data-name": r[0] });
        } else {
          tile(ix, iy, iw, ih, it[0], "rest", number(rows.length - tiled) +
            " smaller symbols of " + shown(what.group) + ", " + number(rest) + " bytes");
        }
      }
      // The group's outline over its tiles.
      svg.appendChild(svgElement("rect", { class: "group", x: x, y: y, width: w, height: h,
        "data-group": what.group }));
    }
    return svg;
  }

  selectListeners.push((i) => {
    const s = i < 0 ? null : sections[i];
    const list = bySection.get(i).slice().sort(bySize);
    const left = report.page_left_out[i < 0 ? sections.length : i];
    panel.textContent = "";
    panel.appendChild(element("h2", {}, (s ? "Symbols of " + shown(s.name) :
      "Symbols in no section") + ": " + number(list.length + left) + ", largest first"));
    if (s) {
      panel.appendChild(element("p", { class: "figures", id: "panel-figures" }, both(s.start) +
        ", " + number(s.size) + " bytes" + (s.empty_area ? " of free space" :
        ", covered by symbols " + number(s.used) + " bytes, not covered by a symbol " +
        number(s.not_covered) + " bytes")));
    }
    if (list.some((r) => r[2] > 0) || (s && s.not_covered > 0 && !s.empty_area)) {
      const sum = list.reduce((t, r) => t + (r[2] || 0), 0);
      panel.appendChild(s && !s.empty_area ? treemap(list, s.size, s.not_covered, (r) =>
        componentOf(r[0])) : treemap(list, sum, 0, (r) => componentOf(r[0])));
      panel.appendChild(element("p", { class: "note" }, "Treemap to scale of the " +
        (s ? "section's " + number(s.size) + " bytes" : "symbols' bytes") + ", grouped by " +
        "component; the bytes no symbol covers are a tile of their own."));
    }
    panel.appendChild(sortableTable("section-symbols", symbolColumns, list.map(symbolCells), null,
      shownRows));
    if (left > 0) {
      panel.appendChild(element("p", { class: "note", id: "left-out" }, number(left) +
        " smaller symbols of this section are left out of the page (beyond " +
        number(100000) + " symbols it carries the largest " +
        number(report.page_symbols_per_section) + " of each section; the JSON report has " +
        "them all)."));
    }
  });

  // Search across every symbol of the page, by substring, by regular expression or, for a
  // hexadecimal address (0x...), the symbols that cover it; what the page carries is said,
  // and the bytes of the matches in each memory.
  {
    const box = element("section", { id: "search-box" });
    box.appendChild(element("h2", {}, "Find a symbol"));
    const input = element("input", { id: "search", type: "search", size: 40,
      placeholder: "part of a name, a pattern, or an address such as 0x9d000100",
      "aria-label": "symbol name or address" });
    const regex = element("input", { id: "search-regex", type: "checkbox" });
    const regexLabel = element("label", {});
    regexLabel.appendChild(regex);
    regexLabel.appendChild(document.createTextNode(" regular expression"));
    box.appendChild(input);
    box.appendChild(document.createTextNode(" "));
    box.appendChild(regexLabel);
    const allSymbols = report.symbol_count + report.unplaced_symbol_count;
    const subset = report.page_symbols_per_section ? " The page carries a subset: " +
      number(rows.length) + " of " + number(allSymbols) + " symbols, the largest " +
      number(report.page_symbols_per_section) + " of each section; more may match in the " +
      "JSON report." : "";
    const everyRow = "Every symbol of the page (" + number(rows.length) + "), in every section" +
      (report.page_symbols_per_section ? ": beyond " + number(100000) + " symbols the page " +
        "carries the largest " + number(report.page_symbols_per_section) + " of each section." :
        ".");
    const count = element("p", { class: "note", id: "search-count" }, everyRow);
    box.appendChild(count);
    const bytes = element("p", { class: "figures", id: "search-bytes" });
    box.appendChild(bytes);
    const results = element("div", { id: "search-results" });
    box.appendChild(results);
    const hitColumns = [col("Symbol", name), col("Section", text), col("Sources", text),
      col("Size", num), col("Address (as linked)", addr), col("Physical", phys),
      col("Component", name), col("Source file", fileName)];
    function run() {
      results.textContent = "";
      bytes.textContent = "";
      const wanted = input.value.trim();
      if (wanted === "") {
        count.textContent = everyRow;
        return;
      }
      let test;
      let where = "";
      const address = /^0x([0-9a-f]{1,8})$/i.exec(wanted);
      if (address) {
        // An address in any view: the symbols whose bytes hold it.
        const p = (parseInt(address[1], 16) & 0x1fffffff) >>> 0;
        test = (r) => r[1] <= p && p < r[1] + Math.max(r[2] || 0, 1);
        const holder = sections.find((s) => !s.empty_area && s.size > 0 && s.start <= p &&
          p <= s.end) || sections.find((s) => s.size > 0 && s.start <= p && p <= s.end);
        where = holder ? " " + linked(p, holder.memory) + " lies in " + shown(holder.name) +
          " (" + (holder.memory || "no memory") + ")." : " No section holds " + hex(p) + ".";
      } else if (regex.checked) {
        let pattern;
        try {
          pattern = new RegExp(wanted);
        } catch (e) {
          count.textContent = "Not a valid regular expression: " + e.message;
          return;
        }
        test = (r) => pattern.test(shown(r[0]));
      } else {
        const lower = wanted.toLowerCase();
        test = (r) => shown(r[0]).toLowerCase().includes(lower);
      }
      const hits = rows.filter(test).sort(bySize);
      // A component named by the search: all its symbols, from the report's own counts.
      let component = "";
      const named = report.components.find((g) => g.kind !== "not covered by a symbol" &&
        (shown(g.name) === wanted || shown(g.name) + "__" === wanted));
      if (named && !regex.checked && !address) {
        component = " Component " + shown(named.name) + ": " + number(named.symbol_count) +
          " symbols in all, " + number(named.bytes) + " bytes.";
      }
      count.textContent = number(hits.length) + (hits.length === 1 ? " symbol matches" :
        " symbols match") + (address ? " the address" : "") + (hits.length > shownHits ?
        "; the " + shownHits + " largest:" : ".") + where + component +
        (report.page_symbols_per_section ? subset : "");
      const perMemory = new Map();
      for (const r of hits) {
        const m = memoryOfRow(r) || (r[3] < 0 ? "no section" : "no memory");
        perMemory.set(m, (perMemory.get(m) || 0) + (r[2] || 0));
      }
      bytes.textContent = hits.length === 0 ? "" : "Bytes of the matches: " +
        [...perMemory.entries()].map(([m, b]) => m + " " + number(b) + " (" +
          (memoryUsed.get(m) ? percent((b * 100) / memoryUsed.get(m)) + " of its used" : "-") +
          ")").join(", ") + ".";
      const cells = hits.slice(0, shownHits).map((r) => [r[0], sectionName(r[3]),
        sourceNames[r[4]], r[2], linkedOf(r[1], memoryOfRow(r)), r[1], componentOf(r[0]),
        fileOf(r)]);
      const shownHitsRows = hits.slice(0, shownHits);
      results.appendChild(sortableTable("hits", hitColumns, cells, (j) => {
        if (shownHitsRows[j][3] >= 0) selectSection(shownHitsRows[j][3], true);
      }));
    }
    input.addEventListener("input", run);
    regex.addEventListener("change", run);
    app.insertBefore(box, panel);
  }

  // Where the bytes go: by component and by source file, each row's share of the memory's
  // used bytes; the rows add up to the memory's use. A click on a row lists its symbols and
  // draws their treemap.
  const shareOf = (bytes, memory) => (memoryUsed.get(memory) ? (bytes * 100) /
    memoryUsed.get(memory) : null);
  function showGroup(kind, g, members) {
    panel.textContent = "";
    for (const e of document.querySelectorAll(".selected")) e.classList.remove("selected");
    const notCovered = g.kind === "not covered by a symbol" ||
      g.name === "(not covered by a symbol)";
    panel.appendChild(element("h2", {}, (notCovered ? "Bytes not covered by a symbol" :
      "Symbols of " + kind + " " + shown(g.name) + ": " + number(members.length) +
      ", largest first")));
    panel.appendChild(element("p", { class: "figures", id: "panel-figures" }, "FLASH " +
      number(g.flash_bytes) + " bytes (" + percent(shareOf(g.flash_bytes, "FLASH")) +
      " of flash used), RAM " + number(g.ram_bytes) + " bytes (" +
      percent(shareOf(g.ram_bytes, "RAM")) + " of RAM used), other " + number(g.other_bytes) +
      " bytes"));
    if (notCovered) {
      const uncovered = sections.filter((s) => !s.empty_area && s.not_covered > 0);
      panel.appendChild(sortableTable("section-symbols", [col("Section", name),
        col("Memory", text), col("Not covered by a symbol", num), col("Size", num)],
      uncovered.map((s) => [s.name, s.memory, s.not_covered, s.size]),
      (j) => selectSection(sections.indexOf(uncovered[j]), true)));
      return;
    }
    const list = members.slice().sort(bySize);
    const sum = list.reduce((t, r) => t + (r[2] || 0), 0);
    if (sum > 0) {
      panel.appendChild(treemap(list, sum, 0, (r) => (r[3] < 0 ? "(no section)" :
        sections[r[3]].name)));
      panel.appendChild(element("p", { class: "note" }, "Treemap of the " + kind + "'s " +
        "symbols on the page, to scale of their bytes, grouped by section."));
    }
    panel.appendChild(sortableTable("section-symbols", [col("Symbol", name),
      col("Section", text), col("Size", num), col("Address (as linked)", addr),
    col("Physical", phys)], list.map((r) => [r[0], sectionName(r[3]), r[2],
      linkedOf(r[1], memoryOfRow(r)), r[1]]), null, shownRows));
    if (report.page_symbols_per_section) {
      panel.appendChild(element("p", { class: "note" }, "The page carries the largest " +
        number(report.page_symbols_per_section) + " symbols of each section; the " + kind +
        " has " + number(g.symbol_count) + " in all (the JSON report lists them)."));
    }
    panel.scrollIntoView({ block: "start" });
  }
  function groupTable(id, title, first, kind, groups, memberOf) {
    app.appendChild(element("h2", {}, title));
    const groupRows = groups.map((g) => [g.name, g.flash_bytes,
      g.flash_percent_of_used === undefined ? shareOf(g.flash_bytes, "FLASH") :
        g.flash_percent_of_used, g.ram_bytes,
      g.ram_percent_of_used === undefined ? shareOf(g.ram_bytes, "RAM") : g.ram_percent_of_used,
      g.other_bytes, g.symbol_count,
      g.largest_symbols.length ? shown(g.largest_symbols[0].name) + " (" +
        number(g.largest_symbols[0].size) + ")" : null]);
    app.appendChild(sortableTable(id, [col(first, name), col("Flash bytes", num),
      col("% of flash used", pct), col("RAM bytes", num), col("% of RAM used", pct),
      col("Other bytes", num), col("Symbols", num), col("Largest symbol", text)],
    groupRows, (i) => showGroup(kind, groups[i],
      rows.filter((r) => memberOf(r) === groups[i].name)), 50));
    app.appendChild(element("p", { class: "note" }, "Per memory the rows add up to its used " +
      "bytes, the bytes no symbol covers included; shares are of the memory's used bytes."));
  }
  groupTable("components", "Bytes by component", "Component", "component", report.components,
    (r) => componentOf(r[0]));
  if (report.source_files) {
    groupTable("source-files", "Bytes by source file", "Source file", "source file",
      report.source_files, fileOf);
  } else {
    app.appendChild(element("h2", {}, "Bytes by source file"));
    app.appendChild(element("p", { class: "note", id: "source-files-note" }, "No source files: " +
      report.source_files_note + "."));
  }

  // Replica 1 and replica 2 side by side.
  {
    app.appendChild(element("h2", {}, "Replicas side by side"));
    const table = element("table", { id: "replica-pairs" });
    const head = element("thead");
    const h1 = element("tr");
    h1.appendChild(element("th", {}, ""));
    h1.appendChild(element("th", { colspan: 4 }, "Replica 1"));
    h1.appendChild(element("th", { colspan: 4 }, "Replica 2"));
    h1.appendChild(element("th", {}, ""));
    const h2 = element("tr");
    for (const t of ["Pair", "Section", "Size", "Used", "Symbols", "Section", "Size", "Used",
      "Symbols", "Differs"]) h2.appendChild(element("th", {}, t));
    head.appendChild(h1);
    head.appendChild(h2);
    table.appendChild(head);
    const body = element("tbody");
    for (const p of report.replica_pairs) {
      const tr = element("tr", { class: p.differs ? "differs" : "same" });
      tr.appendChild(element("td", {}, p.name));
      for (const side of [p.replica_1, p.replica_2]) {
        if (!side) {
          tr.appendChild(element("td", { colspan: 4, class: "missing" }, "no section"));
          continue;
        }
        const cell = element("td", { class: "link" }, shown(side.section));
        const index = (sectionIndex.get(side.section) || [])[0];
        if (index !== undefined) cell.addEventListener("click", () => selectSection(index, true));
        tr.appendChild(cell);
        tr.appendChild(element("td", { class: "num" }, number(side.size)));
        tr.appendChild(element("td", { class: "num" }, number(side.used)));
        tr.appendChild(element("td", { class: "num" }, number(side.symbol_count)));
      }
      tr.appendChild(element("td", {}, p.differs ? "yes: " + p.differences.join(", ") : "no"));
      body.appendChild(tr);
    }
    table.appendChild(body);
    app.appendChild(table);
    if (report.replica_pairs.length === 0) {
      app.appendChild(element("p", { class: "note" }, "No replica sections."));
    }
  }

  // The largest symbols of the page, one row per symbol.
  {
    const largest = rows.filter((r) => r[2] > 0).sort(bySize).slice(0, shownLargest);
    app.appendChild(element("h2", {}, "Largest symbols"));
    app.appendChild(sortableTable("largest", [col("Symbol", name), col("Section", text),
      col("Sources", text), col("Address (as linked)", addr), col("Size", num)],
    largest.map((r) => [r[0], sectionName(r[3]), sourceNames[r[4]],
      linkedOf(r[1], memoryOfRow(r)), r[2]]), (j) => {
      if (largest[j][3] >= 0) selectSection(largest[j][3], true);
    }));
  }
  if (report.unplaced_symbol_entry_count > 0) {
    const note = element("p", { class: "note link", id: "unplaced" }, "Symbols in no section: " +
      number(report.unplaced_symbol_count) + " (" + number(report.unplaced_symbol_entry_count) +
      " entries); click to list them.");
    note.addEventListener("click", () => selectSection(-1, true));
    app.appendChild(note);
  }

  // A link opens what it names, on load and whenever the fragment changes:
  // page.html#section=NAME lists a section's symbols, #symbol=NAME those of the section
  // that holds the symbol, its row marked.
  function openFromHash() {
    const wanted = /^#(section|symbol)=(.*)$/.exec(location.hash);
    if (!wanted) return;
    let target;
    try {
      target = decodeURIComponent(wanted[2]);
    } catch (e) {
      return;
    }
    if (wanted[1] === "section") {
      const indices = sectionIndex.get(target);
      if (indices) selectSection(indices[0], false);
      return;
    }
    const row = rows.find((r) => r[0] === target || shown(r[0]) === target);
    if (!row) return;
    selectSection(row[3], false);
    for (const tr of document.querySelectorAll("#section-symbols tbody tr")) {
      const hit = tr.cells[0].textContent === shown(row[0]);
      tr.classList.toggle("selected", hit);
      if (hit) tr.scrollIntoView({ block: "center" });
    }
  }
  window.addEventListener("hashchange", openFromHash);
  openFromHash();
  document.body.setAttribute("data-ready", "true");
})();
