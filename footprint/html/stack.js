// The worst-case stack of the image's entry points, from the figures of stackdepth --json
// that footprint -html --stack embeds: the verdict, a table of the entry points (depth, share
// of the budget, deepest path) and the interrupts stacked on the deepest task.
(function () {
  "use strict";
  const data = document.getElementById("stack-data");
  const app = document.getElementById("app");
  if (!data || !app) return;
  const figures = JSON.parse(data.textContent);
  const add = (parent, tag, attributes, text) => {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    parent.appendChild(e);
    return e;
  };
  const hex = (v) => "0x" + v.toString(16).padStart(8, "0");
  const section = add(app, "section", { id: "stack" });
  add(section, "h2", {}, "Stack (stackdepth)");
  const budget = figures.budget;
  add(section, "p", { class: "meta", id: "stack-verdict" },
      "Verdict: " + figures.verdict);
  if (budget) {
    add(section, "p", { class: "note" }, "Budget: " + budget.bytes + " bytes (" +
        budget.source + "), " + (figures.passed ? "held" : "exceeded") + ".");
  }
  const table = add(section, "table", { id: "stack-entries" });
  const head = add(add(table, "thead"), "tr");
  for (const title of ["Entry", "Kind", "Depth", "Budget", "Deepest path"]) add(head, "th", {}, title);
  const body = add(table, "tbody");
  for (const e of figures.entries) {
    const tr = add(body, "tr", { class: e.bounded ? "bounded" : "unbounded" });
    add(tr, "td", {}, e.function);
    add(tr, "td", {}, e.level > 0 ? "interrupt, level " + e.level : e.kind);
    add(tr, "td", { class: "num" }, e.bounded ? String(e.depth) : "unbounded");
    add(tr, "td", { class: "num" }, e.percent === null ? "-" : e.percent.toFixed(1) + "%");
    let path = e.path.map((s) => s.function + (s.recursion ? " (cycle)" : "") + " " + s.frame +
        (s.call_site === null ? "" : " @" + hex(s.call_site) +
         (s.via === "tail_call" ? " (tail)" : s.via.startsWith("indirect") ? " (indirect)" : "")))
        .join(" > ");
    if (!e.bounded && e.unbounded) path += ": " + e.unbounded.text;
    add(tr, "td", {}, path);
  }
  if (figures.stacked) {
    const s = figures.stacked;
    const parts = [];
    if (s.task !== null) {
      const task = figures.entries.find((e) => e.function === s.task);
      parts.push(s.task + " " + (task && task.bounded ? task.depth : "unbounded"));
    }
    for (const i of s.interrupts) {
      parts.push(i.function + " " + (i.depth === null ? "unbounded" : i.depth) + " (level " + i.level + ")");
    }
    add(section, "p", { id: "stack-stacked" }, "Interrupts stacked on the deepest task: " +
        parts.join(" + ") + " = " + (s.bounded ? s.depth + " bytes" : "unbounded"));
  }
})();
