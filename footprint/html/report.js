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
  // Addresses as the target's tools show them: the cached KSEG0 view, the physical beside.
  const kseg0 = (v) => hex((v | 0x80000000) >>> 0);
  const both = (v) => kseg0(v) + " (physical " + hex(v) + ")";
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
    lines.push("start " + both(s.start));
    if (s.end !== null) lines.push("end   " + both(s.end));
    lines.push("size  " + number(s.size) + " bytes");
    if (s.used !== null && !s.empty_area) {
      lines.push("covered by symbols " + number(s.used) + " bytes");
      lines.push("not covered by a symbol " + number(s.not_covered) + " bytes");
    }
    lines.push("symbols " + number(bySection.get(sections.indexOf(s)).length));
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
  function bar(attributes, drawn, scale, blocks, folds) {
    const svg = svgElement("svg", Object.assign({ width: mapWidth, height: mapHeight,
      viewBox: "0 0 " + mapWidth + " " + mapHeight }, attributes));
    for (const b of blocks || []) {
      const x = scale(b.start);
      const r = svgElement("rect", { class: "block", x: x, y: 1,
        width: Math.max(scale(b.end + 1) - x, 1), height: mapHeight - 2, "data-block": b.number });
      const text = "block " + b.number + " (" + b.section_count + " sections)\nstart " +
        both(b.start) + "\nend   " + both(b.end) + "\nsize  " + number(b.size) + " bytes";
      r.addEventListener("mousemove", (e) => showTip(e, text));
      r.addEventListener("mouseleave", hideTip);
      svg.appendChild(r);
    }
    for (const [from, to] of folds || []) {
      const x = scale(from);
      const r = svgElement("rect", { class: "fold", x: x, y: 5, width: scale(to) - x,
        height: mapHeight - 10 });
      const text = number(to - from) + " bytes from " + kseg0(from) + " folded (no section " +
        "other than free space)";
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
      const label = shown(s.name);
      if (w >= label.length * 7 + 6) {
        const t = svgElement("text", { class: "label", x: x + 3, y: mapHeight / 2 + 1 });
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
    box.appendChild(element("h2", {}, m.name + "  " + kseg0(m.start) + " - " +
      kseg0(m.start + m.length - 1) + "  (physical " + hex(m.start) + " - " +
      hex(m.start + m.length - 1) + ", " + number(m.length) + " bytes)"));
    const f = element("p", { class: "figures" });
    f.appendChild(document.createTextNode("used "));
    f.appendChild(element("b", { class: "used" }, number(m.used)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "used-percent" }, percent(m.used_percent_of_length)));
    f.appendChild(document.createTextNode("), free "));
    f.appendChild(element("b", { class: "free" }, number(m.free)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "free-percent" }, percent(m.free_percent_of_length)));
    f.appendChild(document.createTextNode(")"));
    box.appendChild(f);
    const drawn = sections.filter((s) => nonEmpty(s) && within(m, s));
    const blocks = report.blocks.filter((b) => b.end !== null && within(m, b));
    box.appendChild(bar({ class: "map whole", "data-memory": m.name }, drawn, memoryScale(m, drawn),
      blocks));
    const used = drawn.filter((s) => !s.empty_area);
    if (used.length > 0) {
      const zoom = zoomScale(used);
      if (zoom.folds.length > 0 || used.length < drawn.length) {
        box.appendChild(element("p", { class: "note" }, "Used space only, free space and gaps " +
          "folded (" + number(used.length) + " sections):"));
        box.appendChild(bar({ class: "map zoom", "data-memory": m.name }, used, zoom.scale, null,
          zoom.folds));
      }
    }
    app.appendChild(box);
  }

  const summary = report.summary;
  {
    const p = element("p", { class: "figures", id: "summary" });
    const k = summary.known_program_sections;
    const fr = summary.free_space_sections;
    p.textContent = "By known program sections: flash " +
      percent(k.flash_used_percent_of_length) + " (" + number(k.flash_used) + " / " +
      number(k.flash_length) + " bytes), RAM " + percent(k.ram_used_percent_of_length) + " (" +
      number(k.ram_used) + " / " + number(k.ram_length) + " bytes). By free space sections: flash " +
      percent(fr.flash_not_free_percent_of_length) + " (" + number(fr.flash_free) +
      " bytes free), RAM " + percent(fr.ram_not_free_percent_of_length) + " (" +
      number(fr.ram_free) + " bytes free).";
    app.appendChild(p);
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
        const descending = th.getAttribute("aria-sort") === "ascending";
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
  const addr = { numeric: true, show: (v) => (v === null ? "-" : kseg0(v)) };
  const phys = { numeric: true, show: (v) => (v === null ? "-" : hex(v)) };
  const pct = { numeric: true, show: percent };
  const col = (title, kind) => Object.assign({ title: title }, kind);

  app.appendChild(element("h2", {}, "Sections"));
  const sectionRows = sections.map((s, i) => [s.name, s.block, s.memory, s.start, s.start, s.end,
    s.size, s.empty_area ? null : s.used, s.empty_area ? null : s.not_covered,
    s.size && !s.empty_area ? (s.used * 100) / s.size : null, s.description,
    bySection.get(i).length]);
  const sectionTable = sortableTable("sections", [col("Section", name), col("Block", num),
    col("Memory", text), col("Start (KSEG0)", addr), col("Physical", phys),
    col("End (KSEG0)", addr), col("Size", num), col("Covered by symbols", num),
    col("Not covered by a symbol", num), col("Covered %", pct), col("Description", text),
    col("Symbols", num)], sectionRows, (i) => selectSection(i, true));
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
  const symbolColumns = [col("Symbol", name), col("Address (KSEG0)", addr), col("Physical", phys),
    col("Size", num), col("Pointer", text), col("Sources", text), col("Sources disagree", text)];
  const symbolCells = (r) => [r[0], r[1], r[1], r[2], r[5] ? "yes" : "no", sourceNames[r[4]], r[6]];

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

  function treemap(list) {
    const width = mapWidth, height = 260;
    const sized = list.filter((r) => r[2] > 0).map((r) => [r[2], r]);
    const kept = sized.slice(0, treemapShown);
    const rest = sized.slice(treemapShown).reduce((t, it) => t + it[0], 0);
    if (rest > 0) kept.push([rest, null]);
    const svg = svgElement("svg", { id: "treemap", width: width, height: height,
      viewBox: "0 0 " + width + " " + height });
    const boxes = [];
    squarify(kept, 0, 0, width, height, boxes);
    for (const [x, y, w, h, item] of boxes) {
      const r = item[1];
      const rect = svgElement("rect", { class: r ? "tile" : "tile rest", x: x, y: y, width: w,
        height: h, "data-size": item[0] });
      const label = r ? shown(r[0]) + "\n" + number(r[2]) + " bytes at " + both(r[1]) :
        number(sized.length - treemapShown) + " smaller symbols, " + number(rest) + " bytes";
      if (r) rect.setAttribute("data-name", r[0]);
      rect.addEventListener("mousemove", (e) => showTip(e, label));
      rect.addEventListener("mouseleave", hideTip);
      svg.appendChild(rect);
      const first = label.split("\n")[0];
      if (w >= first.length * 6.5 + 6 && h >= 16) {
        const t = svgElement("text", { class: "label", x: x + 3, y: y + 13 });
        t.textContent = first;
        svg.appendChild(t);
      }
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
    if (list.some((r) => r[2] > 0)) panel.appendChild(treemap(list));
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

  // Search across every symbol of the page, by substring or by regular expression.
  {
    const box = element("section", { id: "search-box" });
    box.appendChild(element("h2", {}, "Find a symbol"));
    const input = element("input", { id: "search", type: "search", size: 40,
      placeholder: "part of a name, or a pattern", "aria-label": "symbol name" });
    const regex = element("input", { id: "search-regex", type: "checkbox" });
    const regexLabel = element("label", {});
    regexLabel.appendChild(regex);
    regexLabel.appendChild(document.createTextNode(" regular expression"));
    box.appendChild(input);
    box.appendChild(document.createTextNode(" "));
    box.appendChild(regexLabel);
    const everyRow = "Every symbol of the page (" + number(rows.length) + "), in every section" +
      (report.page_symbols_per_section ? ": beyond " + number(100000) + " symbols the page " +
        "carries the largest " + number(report.page_symbols_per_section) + " of each section." :
        ".");
    const count = element("p", { class: "note", id: "search-count" }, everyRow);
    box.appendChild(count);
    const results = element("div", { id: "search-results" });
    box.appendChild(results);
    const hitColumns = [col("Symbol", name), col("Section", text), col("Sources", text),
      col("Size", num), col("Address (KSEG0)", addr), col("Physical", phys)];
    function run() {
      results.textContent = "";
      const wanted = input.value;
      if (wanted === "") {
        count.textContent = everyRow;
        return;
      }
      let test;
      if (regex.checked) {
        let pattern;
        try {
          pattern = new RegExp(wanted);
        } catch (e) {
          count.textContent = "Not a valid regular expression: " + e.message;
          return;
        }
        test = (n) => pattern.test(shown(n));
      } else {
        const lower = wanted.toLowerCase();
        test = (n) => shown(n).toLowerCase().includes(lower);
      }
      const hits = rows.filter((r) => test(r[0])).sort(bySize);
      count.textContent = number(hits.length) + (hits.length === 1 ? " symbol matches" :
        " symbols match") + (hits.length > shownHits ? "; the " + shownHits + " largest:" : ".");
      const cells = hits.slice(0, shownHits).map((r) => [r[0], sectionName(r[3]),
        sourceNames[r[4]], r[2], r[1], r[1]]);
      const shownHitsRows = hits.slice(0, shownHits);
      results.appendChild(sortableTable("hits", hitColumns, cells, (j) => {
        if (shownHitsRows[j][3] >= 0) selectSection(shownHitsRows[j][3], true);
      }));
    }
    input.addEventListener("input", run);
    regex.addEventListener("change", run);
    app.insertBefore(box, panel);
  }

  // Where the bytes go: by component and by source file.
  function groupTable(id, title, first, groups) {
    app.appendChild(element("h2", {}, title));
    const groupRows = groups.map((g) => [g.name, g.flash_bytes, g.ram_bytes, g.other_bytes,
      g.percent_of_symbol_bytes, g.symbol_count,
      g.largest_symbols.length ? shown(g.largest_symbols[0].name) + " (" +
        number(g.largest_symbols[0].size) + ")" : null]);
    app.appendChild(sortableTable(id, [col(first, name), col("Flash bytes", num), col("RAM bytes", num), col("Other bytes", num),
    col("Share of symbol bytes", pct), col("Symbols", num), col("Largest symbol", text)],
    groupRows, null, 50));
  }
  groupTable("components", "Bytes by component", "Component", report.components);
  if (report.source_files) {
    groupTable("source-files", "Bytes by source file", "Source file", report.source_files);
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
      col("Sources", text), col("Address (KSEG0)", addr), col("Size", num)],
    largest.map((r) => [r[0], sectionName(r[3]), sourceNames[r[4]], r[1], r[2]]), (j) => {
      if (largest[j][3] >= 0) selectSection(largest[j][3], true);
    }));
  }
  if (report.unplaced_symbol_count > 0) {
    const note = element("p", { class: "note link", id: "unplaced" }, "Symbols in no section: " +
      number(bySection.get(-1).length) + " (" + number(report.unplaced_symbol_count) +
      " entries); click to list them.");
    note.addEventListener("click", () => selectSection(-1, true));
    app.appendChild(note);
  }

  // A link to a section opens its symbols: page.html#section=NAME.
  const wanted = /^#section=(.*)$/.exec(location.hash);
  if (wanted) {
    const indices = sectionIndex.get(decodeURIComponent(wanted[1]));
    if (indices) selectSection(indices[0], false);
  }
  document.body.setAttribute("data-ready", "true");
})();
