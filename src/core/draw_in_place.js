// Applying a screen's markup to the root element in place, with morphdom: elements that
// did not change stay the same nodes, and only what differs is touched. Three rules on
// top of morphdom:
// - Every element gets a key from its place (the keys of its ancestors, its tag and its
//   identity: id, the first mark of markup_marks.js it carries, else its first class, and a
//   number among equal siblings). Elements that the new markup no longer has are removed
//   first, and every element is put where the new markup puts it, whatever identity it
//   matched by, moving a kept element only when it stands elsewhere: a box appearing
//   above a form never moves or rebuilds the form (morphdom alone would move every later
//   sibling). Identities are unique among siblings (equal ones are numbered).
// - The control that has focus takes its other attributes at once, and its value only
//   when the page changed it (the new markup's value differs from the value the control
//   was last drawn with, or last took from the person, which the input listener copied
//   into the state): a value the person typed stays with its caret and selection.
//   While an input-method composition runs in it, the page's value waits for the end of
//   the composition, then is written and announced as input, so the state holds what
//   the control shows.
// - The bodies of windowed tables (row_window.js) are left to their window: neither the
//   keys nor morphdom walk into them (morphdom's own hook skips the subtree), and the
//   window fills them after the drawing.
import morphdom from "morphdom";
import { IDENTITY_ATTRIBUTES } from "./markup_marks.js";

// What an element is, independent of its place: tag, id, identity attribute or class.
function signature(element) {
  let sig = element.localName;
  const id = element.getAttribute("id");
  if (id) sig += `#${id}`;
  for (const name of IDENTITY_ATTRIBUTES) {
    const value = element.getAttribute(name);
    if (value !== null) return `${sig}[${name}=${value}]`;
  }
  const classes = element.getAttribute("class");
  return classes ? `${sig}.${classes.split(" ", 1)[0]}` : sig;
}

// True for the body of a windowed table, whose rows the window owns.
function is_windowed(element) {
  return element.hasAttribute("data-row-window");
}

// Keys every element below `parent` (windowed rows aside) into `keys`, and calls
// `visit(element, key)` for each; `visit` returning false skips the element's subtree.
function assign_keys(parent, prefix, keys, visit) {
  const counts = new Map();
  let next_child;
  for (let child = parent.firstElementChild; child; child = next_child) {
    // Taken first: `visit` may remove the child.
    next_child = child.nextElementSibling;
    const sig = signature(child);
    const seen = counts.get(sig) ?? 0;
    counts.set(sig, seen + 1);
    const key = seen === 0 ? `${prefix}/${sig}` : `${prefix}/${sig}#${seen}`;
    keys.set(child, key);
    if (visit(child, key) !== false && !is_windowed(child)) {
      assign_keys(child, key, keys, visit);
    }
  }
}

// True for the controls whose typed value the page must never overwrite while focused.
function is_text_control(element) {
  return element.localName === "textarea" || element.localName === "input";
}

// The value each text control was last drawn with: its markup's value.
const drawn_values = new WeakMap();
// Values the page wrote while a composition ran: control -> value, written at its end.
const waiting_writes = new WeakMap();
// The control in which an input-method composition runs, per document.
const composing = new WeakMap();

// Follows the compositions of `doc`, once per document. At a composition's end a value
// that waited for it is written after the composition's own input has been handled,
// and announced as input.
function watch_compositions(doc) {
  if (composing.has(doc)) return;
  composing.set(doc, null);
  doc.addEventListener("compositionstart", (event) => composing.set(doc, event.target), true);
  doc.addEventListener(
    "compositionend",
    (event) => {
      composing.set(doc, null);
      const control = event.target;
      if (!waiting_writes.has(control)) return;
      setTimeout(() => {
        if (!waiting_writes.has(control) || composing.get(doc) === control) return;
        const value = waiting_writes.get(control);
        waiting_writes.delete(control);
        if (control.value === value) return;
        control.value = value;
        control.dispatchEvent(new Event("input", { bubbles: true }));
      }, 0);
    },
    true,
  );
}

// Remembers that the person gave `control` its value and the page copied it into the
// state: the page's next markup for it holds `drawn_as` unless the page changed it. That
// is the control's own text, except where the state keeps another form of it (an emptied
// number field is kept as 0 and drawn as "0"), so that the person's empty field is not
// filled in at the next drawing.
export function note_typed_value(control, drawn_as = control.value) {
  if (is_text_control(control)) drawn_values.set(control, drawn_as);
}

// Remembers the values `element` and the text controls inside it are drawn with.
function note_drawn_values(element) {
  if (is_text_control(element)) drawn_values.set(element, element.value);
  for (const control of element.querySelectorAll("input, textarea")) drawn_values.set(control, control.value);
}

// The focused control `from` is drawn with the markup `to`: the page's value is written
// when it changed since the last drawing, and waits while a composition runs.
function draw_focused_value(from, to) {
  const next = to.value;
  const last = drawn_values.get(from);
  drawn_values.set(from, next);
  if (last === undefined || last === next) return;
  if (composing.get(from.ownerDocument) === from) {
    waiting_writes.set(from, next);
    return;
  }
  waiting_writes.delete(from);
  if (from.value !== next) from.value = next;
}

// Copies every attribute of `to` onto `from` except `value`, and drops the ones `to`
// lacks: the focused control takes its new state (disabled, attributes) while its
// value follows its own rule.
function copy_attributes_but_value(from, to) {
  for (const { name, value } of [...to.attributes]) {
    if (name !== "value" && from.getAttribute(name) !== value) from.setAttribute(name, value);
  }
  for (const { name } of [...from.attributes]) {
    if (name !== "value" && !to.hasAttribute(name)) from.removeAttribute(name);
  }
}

// The notice and the error boxes: their appearance outside the dialogs sends the window
// to the top, unless the drawing brings an action's own outcome into view (render.js).
const ALERT_CLASSES = Object.freeze(["toast", "error-summary"]);
const ALERT_SELECTOR = ALERT_CLASSES.map((name) => `.${name}`).join(", ");

// True for a notice or an error box outside the dialogs.
function is_top_alert(element) {
  return ALERT_CLASSES.some((name) => element.classList.contains(name)) && !element.closest(".modal");
}

// True when `element` holds a notice or an error box outside the dialogs.
function holds_top_alert(element) {
  if (is_top_alert(element)) return true;
  for (const box of element.querySelectorAll(ALERT_SELECTOR)) if (!box.closest(".modal")) return true;
  return false;
}

// Applies `html` to `root`. Returns whether a notice or an error box outside the dialogs
// appeared or changed its text.
export function draw_in_place(root, html) {
  // An empty root has nothing to keep: it is filled at once.
  if (!root.firstChild) {
    watch_compositions(root.ownerDocument);
    root.innerHTML = html;
    note_drawn_values(root);
    return holds_top_alert(root);
  }
  const doc = root.ownerDocument;
  watch_compositions(doc);
  const next = doc.createElement(root.localName);
  next.innerHTML = html;

  const keys = new Map();
  const wanted = new Map();
  assign_keys(next, "", keys, (element, key) => {
    wanted.set(key, element);
  });
  assign_keys(root, "", keys, (element, key) => {
    if (!wanted.has(key)) {
      element.remove();
      return false;
    }
    return true;
  });

  const active = doc.activeElement;
  let alert = false;

  // morphdom walks the new markup's children in order. Where it meets one that the
  // live children at its cursor do not match, it skips the rest of them (keyed ones
  // stay where they are until they are matched or removed at the end) and hands every
  // later child of that parent, kept or new, to `place`. So in `place` the children
  // done so far stand in the markup's order, and the node goes right after the last of
  // them: its place in the new markup, whatever stood there before. A kept node that
  // stands there already is not moved, so a box appearing above a form leaves the form
  // (and the focus in it) alone.
  const done = new Set();
  const last_placed = new Map();

  // The last child of `parent` that the walk has done: the last one placed, or, before
  // the first placement, the last child that is not a keyed node still waiting.
  function last_done(parent) {
    if (last_placed.has(parent)) return last_placed.get(parent);
    let child = parent.lastChild;
    while (child && child.nodeType === 1 && !done.has(child)) child = child.previousSibling;
    return child;
  }

  function place(parent, node) {
    const anchor = last_done(parent);
    const reference = anchor ? anchor.nextSibling : parent.firstChild;
    if (node !== reference) parent.insertBefore(node, reference);
    last_placed.set(parent, node);
    done.add(node);
    return node;
  }

  morphdom(root, next, {
    childrenOnly: true,
    getNodeKey: (node) => keys.get(node),
    addChild: place,
    onNodeAdded(node) {
      if (node.nodeType !== 1) return node;
      note_drawn_values(node);
      if (holds_top_alert(node)) alert = true;
      return node;
    },
    onBeforeElUpdated(from, to) {
      done.add(from);
      if (is_windowed(to)) return false;
      if (from === active && is_text_control(from)) {
        copy_attributes_but_value(from, to);
        draw_focused_value(from, to);
        return false;
      }
      if (is_text_control(to)) drawn_values.set(from, to.value);
      if (!alert && is_top_alert(to) && from.textContent !== to.textContent) alert = true;
      return true;
    },
  });
  return alert;
}
