// Long tables drawn a window at a time. A template writes the body of such a table as an
// empty `tbody` that carries `data-row-window` with the table's name, and hands the rows
// and the builder of one row's markup to `windowed_body`. The drawing leaves that body's
// content alone (draw_in_place.js skips it) and `sync_row_windows` fills it afterwards
// with only the rows near the viewport, between two spacer rows whose heights stand for
// the rows left out, so the table keeps its full height: the scroll bar and the position
// are those of the whole table, and a drawing costs the same at 10,000 rows as at 100.
//
// The rows are of one fixed height (the style sheet keeps every cell to one line); the
// height is measured on a drawn row. While a row is pinned (below), drawn rows stay the
// same nodes while they are in the window, so the focus and the browser's own state of
// the row survive scrolling; while none is, a table that can rewrite a row node slides
// its window by rewriting the rows where they stand, which is cheaper to lay out.
// Besides the rows near the viewport, the window always holds the first and the last
// row (so Tab into the table from before it, and Shift+Tab from after it, reach them as
// in a whole table), the row that holds the focus (so scrolling away never drops the
// focused button), and, while Tab or Shift+Tab leaves the first or last button of a row,
// the row it goes to, drawn before the browser moves the focus.
import { escape_html } from "./html.js";

// Rows drawn beyond each edge of the viewport: enough to cover a fast scroll of a frame
// or two before the window catches up.
export const OVERSCAN_ROWS = 20;

// The window stays as it is while it still holds this many rows beyond each edge of the
// viewport: scrolling changes the document only every few rows, not in every frame
// (each change costs a style and layout pass, and without the GL compositor the frame
// that pays it is late).
export const MARGIN_ROWS = 5;

// Used until a drawn row could be measured: the height of a record row at the page's
// font size.
const DEFAULT_ROW_HEIGHT = 64;

// What each named table shows: its rows, the builder of a row's markup (row, its
// position counted from 0), its number of columns and, if it has one, the function that
// rewrites a drawn row node to show another row (node, row, position). Replaced by every
// drawing of it.
const tables = new Map();

// Per filled body, what it shows (`shown` where it is read): the rows, the range drawn,
// the drawn rows by position, the measured row height and the positions kept drawn for
// the focus.
const bodies = new WeakMap();

// The empty body of the windowed table `name` over `rows`; `render_row(row, position)`
// gives one row's markup, `columns` the table's column count (for the spacers).
// `refill_row(node, row, position)`, if given, must leave a node drawn by `render_row`
// exactly as `render_row(row, position)` draws it; with it the window can slide by
// rewriting its rows where they stand (see `slide_in_place`).
export function windowed_body(name, rows, render_row, columns, refill_row = null) {
  tables.set(name, { rows, render_row, columns, refill_row });
  return `<tbody data-row-window="${escape_html(name)}"></tbody>`;
}

// The positions [start, end) of the rows that cover the viewport with `overscan` rows
// beyond each edge: `top` is the body's top edge relative to the viewport's top, `height`
// the viewport's height, `row_height` one row's height, `count` the number of rows. A
// body below or above the viewport gets the rows at its near end.
export function visible_range(top, height, row_height, count, overscan = OVERSCAN_ROWS) {
  if (count <= 0) return [0, 0];
  const first = Math.floor(-top / row_height);
  const last = Math.ceil((height - top) / row_height);
  const start = Math.min(Math.max(0, first - overscan), count - 1);
  const end = Math.max(Math.min(count, last + overscan), start + 1);
  return [start, Math.min(end, count)];
}

// True when the drawn range `drawn` holds every row of the range `needed`.
export function covers(drawn, needed) {
  return drawn !== null && drawn[0] <= needed[0] && drawn[1] >= needed[1];
}

// The sorted positions to draw: the range, the first and last row, and `pinned`.
export function drawn_positions([start, end], count, pinned) {
  const wanted = new Set();
  for (let position = start; position < end; position += 1) wanted.add(position);
  if (count > 0) {
    wanted.add(0);
    wanted.add(count - 1);
  }
  for (const position of pinned) if (position >= 0 && position < count) wanted.add(position);
  return [...wanted].sort((a, b) => a - b);
}

// The drawn row's position, read back from the node.
function position_of(row) {
  return Number(row.dataset.rowPosition);
}

// A spacer row standing for `rows` left-out rows of `height` each.
function spacer(doc, columns, rows, height) {
  const tr = doc.createElement("tr");
  tr.className = "row-spacer";
  tr.setAttribute("aria-hidden", "true");
  const td = doc.createElement("td");
  td.colSpan = columns;
  td.style.height = `${rows * height}px`;
  tr.append(td);
  return tr;
}

// Parses the markup of the rows at `positions` into row nodes, in one pass.
function build_rows(doc, table, positions) {
  const scratch = doc.createElement("tbody");
  scratch.innerHTML = positions.map((position) => table.render_row(table.rows[position], position)).join("");
  const built = [...scratch.children];
  built.forEach((row, i) => {
    row.dataset.rowPosition = String(positions[i]);
  });
  return built;
}

// The height of one drawn row, or the default while none can be measured.
function measured_height(body, shown) {
  for (let row = body.firstElementChild; row; row = row.nextElementSibling) {
    if (row.classList.contains("row-spacer")) continue;
    const height = row.getBoundingClientRect().height;
    if (height > 0) return height;
  }
  return shown.row_height;
}

// The viewport's height for `doc`.
function viewport_height(doc) {
  return doc.defaultView?.innerHeight || doc.documentElement.clientHeight || 720;
}

// While the window scrolls: whether the drawn rows of `body` still hold the viewport, from
// the body's place in the document as measured at its last update, so that a scroll
// frame that changes nothing reads no layout at all.
function still_held(body) {
  const shown = bodies.get(body);
  if (!shown || shown.document_top === null) return false;
  const doc = body.ownerDocument;
  const top = shown.document_top - (doc.defaultView?.scrollY ?? 0);
  const needed = visible_range(top, viewport_height(doc), shown.row_height, shown.table.rows.length, MARGIN_ROWS);
  return covers(shown.range, needed);
}

// Moves the window of `body` to `range` by rewriting its drawn rows where they stand,
// when that gives what a new drawing would: no row is pinned, the window keeps its
// length and, before and after, lies inside the table with a spacer on each side (the
// body holds the first row, a spacer, the window's rows, a spacer and the last row).
// The rows keep their nodes, style and boxes, and only their texts are laid out again:
// rows built or moved into the body cost a style pass and a layout each, which at one
// screen of new rows in every frame made the frames late. Returns whether it did.
function slide_in_place(body, shown, range) {
  const { table } = shown;
  const count = table.rows.length;
  const old = shown.range;
  const length = range[1] - range[0];
  if (!table.refill_row || old === null || shown.pinned.size > 0) return false;
  if (range[0] < 2 || range[1] > count - 2 || old[0] < 2 || old[1] > count - 2) return false;
  if (old[1] - old[0] !== length) return false;
  const nodes = body.children;
  if (nodes.length !== length + 4) return false;
  const before = nodes[1];
  const after = nodes[length + 2];
  if (!before.classList.contains("row-spacer") || !after.classList.contains("row-spacer")) return false;
  const drawn = new Map([[0, nodes[0]]]);
  for (let i = 0; i < length; i += 1) {
    const node = nodes[i + 2];
    const position = range[0] + i;
    if (position_of(node) !== position) {
      table.refill_row(node, table.rows[position], position);
      node.dataset.rowPosition = String(position);
    }
    drawn.set(position, node);
  }
  drawn.set(count - 1, nodes[length + 3]);
  before.firstElementChild.style.height = `${(range[0] - 1) * shown.row_height}px`;
  after.firstElementChild.style.height = `${(count - 1 - range[1]) * shown.row_height}px`;
  shown.drawn = drawn;
  shown.range = range;
  return true;
}

// Brings the rows of `body` in line with the viewport and the pinned positions.
function update_body(body) {
  const shown = bodies.get(body);
  if (!shown) return;
  const { table } = shown;
  const count = table.rows.length;
  const doc = body.ownerDocument;
  const view = doc.defaultView;
  const viewport = viewport_height(doc);
  const top = body.getBoundingClientRect().top;
  shown.document_top = top + (view?.scrollY ?? 0);
  const needed = visible_range(top, viewport, shown.row_height, count, MARGIN_ROWS);
  const pinned_drawn = [...shown.pinned].every((position) => position >= count || shown.drawn.has(position));
  if (covers(shown.range, needed) && pinned_drawn) return;
  const range = visible_range(top, viewport, shown.row_height, count);
  if (slide_in_place(body, shown, range)) return;
  const positions = drawn_positions(range, count, shown.pinned);
  const wanted = new Set(positions);
  shown.range = range;

  // Spacers go, and the rows that left the window; the rows that stay are never moved
  // (moving a node would take the focus from it).
  for (const child of [...body.children]) {
    if (child.classList.contains("row-spacer") || !wanted.has(position_of(child))) child.remove();
  }
  const missing = positions.filter((position) => !shown.drawn.has(position) || !shown.drawn.get(position).isConnected);
  const built = new Map();
  if (missing.length > 0) {
    build_rows(doc, table, missing).forEach((row, i) => built.set(missing[i], row));
  }
  shown.drawn = new Map();
  let next = body.firstElementChild;
  let previous = -1;
  for (const position of positions) {
    let row = built.get(position);
    if (row) body.insertBefore(row, next);
    else {
      row = next;
      next = next.nextElementSibling;
    }
    if (position - previous > 1) {
      body.insertBefore(spacer(doc, table.columns, position - previous - 1, shown.row_height), row);
    }
    shown.drawn.set(position, row);
    previous = position;
  }
  if (count - 1 - previous > 0) body.append(spacer(doc, table.columns, count - 1 - previous, shown.row_height));

  // The first drawing of a body learns the real row height; a different one (another
  // font, a resized window) spreads the spacers anew.
  const height = measured_height(body, shown);
  if (Math.abs(height - shown.row_height) > 0.01) {
    shown.row_height = height;
    shown.range = null;
    update_body(body);
  }
}

// Fills every windowed body under `root` after a drawing: a body that shows another list
// than its table's current one starts afresh, at the rows near the viewport.
export function sync_row_windows(root) {
  if (typeof root?.querySelectorAll !== "function") return;
  for (const body of root.querySelectorAll("tbody[data-row-window]")) {
    const table = tables.get(body.dataset.rowWindow);
    if (!table) continue;
    let shown = bodies.get(body);
    if (!shown || shown.table.rows !== table.rows || shown.table.render_row !== table.render_row) {
      body.replaceChildren();
      shown = {
        table,
        drawn: new Map(),
        range: null,
        document_top: null,
        row_height: shown?.row_height ?? DEFAULT_ROW_HEIGHT,
        pinned: new Set(),
      };
      bodies.set(body, shown);
    }
    shown.table = table;
    update_body(body);
  }
  listen(root);
}

// The windowed body and drawn row around `node`, if any.
function row_of(node) {
  const row = node?.closest?.("tbody[data-row-window] > tr[data-row-position]");
  return row ? { body: row.parentElement, row, position: position_of(row) } : null;
}

// The buttons and fields of `row` that Tab stops at, in order.
function tab_stops(row) {
  return [...row.querySelectorAll("button, a[href], input, select, textarea, [tabindex]")].filter(
    (node) => !node.disabled && node.tabIndex >= 0,
  );
}

// Scrolling and resizing move the window; focus pins its row; Tab and Shift+Tab on the
// edge of a row draw the row they go to before the browser moves there.
const listened = new WeakSet();
function listen(root) {
  const doc = root.ownerDocument;
  const view = doc?.defaultView;
  if (!view || listened.has(doc)) return;
  listened.add(doc);
  const update_all = () => {
    for (const body of root.querySelectorAll("tbody[data-row-window]")) update_body(body);
  };
  view.addEventListener(
    "scroll",
    () => {
      for (const body of root.querySelectorAll("tbody[data-row-window]")) {
        if (!still_held(body)) update_body(body);
      }
    },
    { passive: true },
  );
  view.addEventListener(
    "resize",
    () => {
      for (const body of root.querySelectorAll("tbody[data-row-window]")) {
        const shown = bodies.get(body);
        if (shown) shown.range = null;
      }
      update_all();
    },
    { passive: true },
  );
  doc.addEventListener("focusin", (event) => {
    const found = row_of(event.target);
    if (!found) return;
    const shown = bodies.get(found.body);
    if (shown) shown.pinned = new Set([found.position]);
  });
  doc.addEventListener(
    "keydown",
    (event) => {
      if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
      const found = row_of(event.target);
      if (!found) return;
      const shown = bodies.get(found.body);
      if (!shown) return;
      const stops = tab_stops(found.row);
      const edge = event.shiftKey ? stops[0] : stops[stops.length - 1];
      if (edge !== event.target) return;
      const next = found.position + (event.shiftKey ? -1 : 1);
      if (next < 0 || next >= shown.table.rows.length || shown.drawn.has(next)) return;
      shown.pinned = new Set([found.position, next]);
      update_body(found.body);
    },
    true,
  );
}
