// Applying a screen's markup to the root element in place, with morphdom: elements that
// did not change stay the same nodes, and only what differs is touched. Three rules on
// top of morphdom:
// - Every element gets a key from its place (the keys of its ancestors, its tag and its
//   identity: id, a data attribute that names what it is, else its first class, and a
//   number among equal siblings). Elements that the new markup no longer has are removed
//   first and new ones are inserted where they stand, so a box appearing above a form
//   never moves or rebuilds the form (morphdom alone would move every later sibling).
// - The control that has focus keeps its value, caret, selection and a running
//   input-method composition: its value is never written; only its other attributes are.
// - The bodies of windowed tables (row_window.js) are left to their window: neither the
//   keys nor morphdom walk into them (morphdom's own hook skips the subtree), and the
//   window fills them after the drawing.
import morphdom from "morphdom";

// Attributes that say what an element is, looked for in this order after the id.
const IDENTITY_ATTRIBUTES = Object.freeze([
  "data-form",
  "data-nav",
  "data-action",
  "data-auth-field",
  "data-user-field",
  "data-staff-field",
  "data-record-field",
  "data-filter-field",
  "data-csv-filter-field",
  "data-audit-filter-field",
  "data-operator-select",
  "data-archive-reason",
  "data-archive",
  "data-user-edit",
  "data-user-archive",
  "data-record-edit",
  "data-record-archive",
  "data-staff-edit",
  "data-staff-archive",
  "data-audit-detail",
  "aria-labelledby",
  "aria-label",
]);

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

// Copies every attribute of `to` onto `from` except `value`, and drops the ones `to`
// lacks: the focused control takes its new state (disabled, attributes) without its
// value being touched.
function copy_attributes_but_value(from, to) {
  for (const { name, value } of [...to.attributes]) {
    if (name !== "value" && from.getAttribute(name) !== value) from.setAttribute(name, value);
  }
  for (const { name } of [...from.attributes]) {
    if (name !== "value" && !to.hasAttribute(name)) from.removeAttribute(name);
  }
}

// True for a notice or an error box outside the dialogs: its appearance sends the
// window to the top.
function is_top_alert(element) {
  const list = element.classList;
  return (list.contains("toast") || list.contains("error-summary")) && !element.closest(".modal");
}

// Applies `html` to `root`. Returns whether a notice or an error box outside the dialogs
// appeared or changed its text.
export function draw_in_place(root, html) {
  // An empty root has nothing to keep: it is filled at once.
  if (!root.firstChild) {
    root.innerHTML = html;
    return /class="(toast|error-summary)/.test(html);
  }
  const doc = root.ownerDocument;
  const next = doc.createElement(root.localName);
  next.innerHTML = html;

  const keys = new Map();
  const wanted = new Map();
  assign_keys(next, "", keys, (element, key) => {
    wanted.set(key, element);
  });
  const present = new Map();
  assign_keys(root, "", keys, (element, key) => {
    if (!wanted.has(key)) {
      element.remove();
      return false;
    }
    present.set(key, element);
    return true;
  });

  const active = doc.activeElement;
  let alert = false;

  // Where a node goes in `parent`: before the live counterpart of the first later
  // sibling of its place in the new markup that has one, or last.
  function place(parent, node) {
    const key = keys.get(node);
    const model = key !== undefined && wanted.has(key) ? wanted.get(key) : node;
    let reference = null;
    for (let sibling = model.nextSibling; sibling; sibling = sibling.nextSibling) {
      const live = present.get(keys.get(sibling));
      if (live && live.parentNode === parent) {
        reference = live;
        break;
      }
    }
    if (node.parentNode !== parent || node.nextSibling !== reference) parent.insertBefore(node, reference);
    return node;
  }

  morphdom(root, next, {
    childrenOnly: true,
    getNodeKey: (node) => keys.get(node),
    addChild: place,
    onNodeAdded(node) {
      if (node.nodeType !== 1) return node;
      if (is_top_alert(node) || node.querySelector(".toast, .error-summary:not(.modal *)")) alert = true;
      return node;
    },
    onBeforeElUpdated(from, to) {
      if (is_windowed(to)) return false;
      if (from === active && is_text_control(from)) {
        copy_attributes_but_value(from, to);
        return false;
      }
      if (!alert && is_top_alert(to) && from.textContent !== to.textContent) alert = true;
      return true;
    },
  });
  return alert;
}
