// The memory map page of footprint. It reads the report embedded in the page and builds the
// maps, the tables and the symbol panel; nothing is fetched.
"use strict";
(function () {
  const report = JSON.parse(document.getElementById("footprint-data").textContent);
  const sections = report.sections;
  const convention = /^\.(NR|R1|R2|R)_(?:(NS|S|CHK|NCHK)_)?(VAR|CST|FN)$/;
  const mapWidth = 1000;
  // A shape narrower than this (in thousandths of its memory) is drawn this wide.
  const minWidth = 1;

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
  const number = (v) => (v === null ? "-" : v.toLocaleString("en-US"));
  const percent = (v) => (v === null ? "-" : v.toFixed(2) + " %");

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

  // The colour classes of a section: replication, sharing or checking, kind; free space;
  // anything else outside the naming convention.
  function classesOf(s) {
    if (s.empty_area) return "free";
    const m = convention.exec(s.name);
    if (!m) return "other";
    return "rep-" + m[1].toLowerCase() + " chk-" + (m[2] || "none").toLowerCase() + " kind-" +
      m[3].toLowerCase();
  }

  // Symbols in the page, by section index; -1 for the unplaced ones.
  const bySection = new Map();
  const sectionIndex = new Map();
  sections.forEach((s, i) => {
    if (!sectionIndex.has(s.name)) sectionIndex.set(s.name, []);
    sectionIndex.get(s.name).push(i);
    bySection.set(i, []);
  });
  bySection.set(-1, report.unplaced_symbols.slice());
  // Symbols come grouped by section in section order; equal names are told apart by order.
  {
    let i = 0;
    for (const sym of report.symbols) {
      while (i < sections.length && sections[i].name !== sym.section) ++i;
      if (i < sections.length) bySection.get(i).push(sym);
    }
  }

  const tip = element("div", { id: "tip" });
  document.body.appendChild(tip);
  function showTip(event, text) {
    tip.textContent = text;
    tip.style.display = "block";
    tip.style.left = Math.min(event.clientX + 12, window.innerWidth - 320) + "px";
    tip.style.top = event.clientY + 14 + "px";
  }
  function hideTip() {
    tip.style.display = "none";
  }
  function details(s) {
    const lines = [shown(s.name)];
    if (s.description) lines.push(s.description);
    lines.push("start " + hex(s.start) + "  (KSEG0 " + hex(s.start | 0x80000000) + ", KSEG1 " +
      hex(s.start | 0xa0000000) + ")");
    if (s.end !== null) lines.push("end   " + hex(s.end));
    lines.push("size  " + number(s.size) + " bytes");
    if (s.used !== undefined) lines.push("used  " + number(s.used) + " bytes");
    return lines.join("\n");
  }

  const app = document.getElementById("app");
  document.title = "footprint: " + shown(report.image);
  app.appendChild(element("h1", {}, "Memory map of " + shown(report.image)));
  app.appendChild(element("p", { class: "meta" }, "Configuration " + shown(report.configuration) +
    ", output mapping " + shown(report.output_mapping) + ", generated " + report.generated));

  const legend = element("div", { class: "legend", id: "legend" });
  for (const [cls, label] of [["rep-r1 kind-var", "replica 1"], ["rep-r2 kind-var", "replica 2"],
    ["rep-r kind-var", "replicated"], ["rep-nr kind-var", "non-replicated"],
    ["rep-r1 kind-var", "variables (dark)"], ["rep-r1 kind-cst", "constants (medium)"],
    ["rep-r1 kind-fn", "functions (light)"], ["free", "free space"], ["other", "other sections"]]) {
    const item = element("span", {});
    const swatch = svgElement("svg", { class: "swatch", width: 14, height: 14 });
    swatch.appendChild(svgElement("rect", { class: cls, x: 0.5, y: 0.5, width: 13, height: 13 }));
    item.appendChild(swatch);
    item.appendChild(document.createTextNode(label));
    legend.appendChild(item);
  }
  legend.appendChild(element("span", {}, "solid outline: checked; dashed: non checked; dotted: " +
    "shared or non shared"));

  const selectListeners = [];
  function selectSection(i) {
    for (const f of selectListeners) f(i);
  }

  function drawMemory(m) {
    const box = element("section", { class: "memory", id: "memory-" + m.name });
    box.appendChild(element("h2", {}, m.name + "  " + hex(m.start) + " - " +
      hex(m.start + m.length - 1) + "  (" + number(m.length) + " bytes)"));
    const f = element("p", { class: "figures" });
    f.appendChild(document.createTextNode("used "));
    f.appendChild(element("b", { class: "used" }, number(m.used)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "used-percent" }, percent(m.used_percent)));
    f.appendChild(document.createTextNode("), free "));
    f.appendChild(element("b", { class: "free" }, number(m.free)));
    f.appendChild(document.createTextNode(" bytes ("));
    f.appendChild(element("b", { class: "free-percent" }, percent(m.free_percent)));
    f.appendChild(document.createTextNode(")"));
    box.appendChild(f);
    const svg = bar(m.start, m.length, { class: "map", "data-memory": m.name }, true);
    box.appendChild(svg);
    // The sections other than free space again, to the scale of their own span, when the
    // memory's scale is too coarse to tell them apart.
    let low = Infinity, high = -Infinity;
    for (const s of sections) {
      if (s.empty_area || s.end === null || s.size === 0) continue;
      if (s.start < m.start || s.end >= m.start + m.length) continue;
      low = Math.min(low, s.start);
      high = Math.max(high, s.end);
    }
    if (low <= high && (high - low + 1) * 20 < m.length) {
      box.appendChild(element("p", { class: "note" }, "Sections from " + hex(low) + " to " +
        hex(high) + " (" + number(high - low + 1) + " bytes), to their own scale:"));
      box.appendChild(bar(low, high - low + 1, { class: "map detail", "data-memory": m.name },
        false));
    }
    app.appendChild(box);
  }

  // A bar of `length` bytes from `origin`, with the blocks (when `withBlocks`) and the
  // sections that lie within it drawn to scale.
  function bar(origin, length, attributes, withBlocks) {
    const svg = svgElement("svg", Object.assign({ viewBox: "0 0 " + mapWidth + " 40",
      preserveAspectRatio: "none" }, attributes));
    const end = origin + length;  // one past the last byte
    const inside = (start, last) => start >= origin && last < end;
    const x = (a) => ((a - origin) / length) * mapWidth;
    const w = (size) => Math.max((size / length) * mapWidth, minWidth);
    if (withBlocks) {
      report.blocks.forEach((b) => {
        if (b.end === null || !inside(b.start, b.end)) return;
        const r = svgElement("rect", { class: "block", x: x(b.start), y: 1, width: w(b.size),
          height: 38, "data-block": b.number });
        const t = svgElement("title");
        const text = "block " + b.number + " (" + b.sections + " sections)\nstart " +
          hex(b.start) + "\nend   " + hex(b.end) + "\nsize  " + number(b.size) + " bytes";
        t.textContent = text;
        r.appendChild(t);
        r.addEventListener("mousemove", (e) => showTip(e, text));
        r.addEventListener("mouseleave", hideTip);
        svg.appendChild(r);
      });
    }
    sections.forEach((s, i) => {
      if (s.end === null || !inside(s.start, s.end)) return;
      const r = svgElement("rect", { class: "section " + classesOf(s), x: x(s.start), y: 5,
        width: w(s.size), height: 30, "data-index": i, "data-name": s.name });
      const t = svgElement("title");
      t.textContent = details(s);
      r.appendChild(t);
      r.addEventListener("mousemove", (e) => showTip(e, details(s)));
      r.addEventListener("mouseleave", hideTip);
      r.addEventListener("click", () => selectSection(i));
      svg.appendChild(r);
      if (s.used && s.size) {
        svg.appendChild(svgElement("rect", { class: "used", x: x(s.start), y: 29,
          width: w(s.used), height: 6 }));
      }
    });
    selectListeners.push((i) => {
      for (const r of svg.querySelectorAll("rect.section")) {
        r.classList.toggle("selected", Number(r.getAttribute("data-index")) === i);
      }
    });
    return svg;

  }

  const summary = report.summary;
  {
    const p = element("p", { class: "figures", id: "summary" });
    const k = summary.known_program_sections;
    const fr = summary.free_space_sections;
    p.textContent = "By known program sections: flash " + percent(k.flash_percent) + " (" +
      number(k.flash_used) + " / " + number(k.flash_size) + " bytes), RAM " +
      percent(k.ram_percent) + " (" + number(k.ram_used) + " / " + number(k.ram_size) +
      " bytes). By free space sections: flash " + percent(fr.flash_percent) + " (" +
      number(fr.free_flash) + " bytes free), RAM " + percent(fr.ram_percent) + " (" +
      number(fr.free_ram) + " bytes free).";
    app.appendChild(p);
  }
  app.appendChild(legend);
  for (const m of report.memories) {
    if (m.length > 0) drawMemory(m);
  }

  // A table whose column heads sort it; `rows` are arrays of cell values, `columns` give
  // the title, whether the column is numeric, and how a value is shown.
  function sortableTable(id, columns, rows, onRow) {
    const table = element("table", { id: id });
    const head = element("tr");
    const body = element("tbody");
    let order = rows.map((_, i) => i);
    function fill() {
      body.textContent = "";
      for (const i of order) {
        const tr = element("tr", { "data-row": i });
        columns.forEach((c, j) => {
          tr.appendChild(element("td", c.numeric ? { class: "num" } : {}, c.show(rows[i][j])));
        });
        if (onRow) tr.addEventListener("click", () => onRow(i));
        body.appendChild(tr);
      }
    }
    columns.forEach((c, j) => {
      const th = element("th", c.numeric ? { class: "num" } : {}, c.title);
      th.addEventListener("click", () => {
        const descending = th.getAttribute("aria-sort") === "ascending";
        for (const other of head.children) other.removeAttribute("aria-sort");
        th.setAttribute("aria-sort", descending ? "descending" : "ascending");
        const key = (i) => rows[i][j];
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
    return table;
  }
  const text = { show: (v) => (v === null ? "-" : String(v)) };
  const name = { show: shown };
  const num = { numeric: true, show: number };
  const addr = { numeric: true, show: (v) => (v === null ? "-" : hex(v)) };
  const pct = { numeric: true, show: percent };

  app.appendChild(element("h2", {}, "Sections"));
  const sectionRows = sections.map((s) => [s.name, s.block, s.start, s.end, s.size, s.used,
    s.size ? (s.used * 100) / s.size : null, s.source, s.description, s.symbols]);
  const sectionTable = sortableTable("sections", [
    Object.assign({ title: "Section" }, name), Object.assign({ title: "Block" }, num),
    Object.assign({ title: "Start" }, addr), Object.assign({ title: "End" }, addr),
    Object.assign({ title: "Size" }, num), Object.assign({ title: "Used" }, num),
    Object.assign({ title: "Used %" }, pct), Object.assign({ title: "Memory" }, text),
    Object.assign({ title: "Description" }, text), Object.assign({ title: "Symbols" }, num)],
    sectionRows, selectSection);
  app.appendChild(sectionTable);
  selectListeners.push((i) => {
    for (const tr of sectionTable.tBodies[0].rows) {
      tr.classList.toggle("selected", Number(tr.getAttribute("data-row")) === i);
    }
  });

  // The symbols of the selected section, largest first.
  const panel = element("section", { id: "symbols" });
  panel.appendChild(element("h2", {}, "Symbols of a section"));
  panel.appendChild(element("p", { class: "note" }, "Click a section on a map or in the table."));
  app.appendChild(panel);
  const limit = report.largest_per_section || 0;
  function symbolRows(list) {
    return list.map((s) => [s.name, s.address, s.size, s.pointer ? "yes" : "no", s.source]);
  }
  const symbolColumns = [Object.assign({ title: "Symbol" }, name),
    Object.assign({ title: "Address" }, addr), Object.assign({ title: "Size" }, num),
    Object.assign({ title: "Pointer" }, text), Object.assign({ title: "Source" }, text)];
  selectListeners.push((i) => {
    const s = sections[i];
    const list = bySection.get(i).slice().sort((a, b) => (b.size || 0) - (a.size || 0));
    panel.textContent = "";
    panel.appendChild(element("h2", {}, "Symbols of " + shown(s.name) + ": " + number(s.symbols) +
      ", largest first"));
    panel.appendChild(sortableTable("section-symbols", symbolColumns, symbolRows(list)));
    const left = s.symbols - list.length;
    if (left > 0) {
      panel.appendChild(element("p", { class: "note", id: "left-out" }, number(left) +
        " smaller symbols of this section are left out of the page (it lists the largest " +
        number(limit) + " of each section; the JSON report has them all)."));
    }
  });

  // The largest symbols of the image, from those in the page: the largest of all are
  // among the largest of each section.
  const shownLargest = 100;
  const all = [];
  bySection.forEach((list, i) => {
    for (const s of list) all.push([s, i < 0 ? null : sections[i].name]);
  });
  all.sort((a, b) => (b[0].size || 0) - (a[0].size || 0));
  const largest = all.filter(([s]) => s.size > 0).slice(0, shownLargest);
  app.appendChild(element("h2", {}, "Largest symbols"));
  app.appendChild(sortableTable("largest", [Object.assign({ title: "Symbol" }, name),
    Object.assign({ title: "Section" }, name), Object.assign({ title: "Address" }, addr),
    Object.assign({ title: "Size" }, num)],
    largest.map(([s, sec]) => [s.name, sec, s.address, s.size])));
  if (report.unplaced_symbols.length > 0) {
    app.appendChild(element("p", { class: "note", id: "unplaced" }, "Symbols in no section: " +
      number(report.unplaced_symbol_count) + "."));
  }

  // A link to a section opens its symbols: page.html#section=NAME.
  const wanted = /^#section=(.*)$/.exec(location.hash);
  if (wanted) {
    const indices = sectionIndex.get(decodeURIComponent(wanted[1]));
    if (indices) selectSection(indices[0]);
  }
  document.body.setAttribute("data-ready", "true");
})();
