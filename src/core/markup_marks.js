// The data attributes with which the markup marks what an element is, in one table: the
// drawing keys elements by them (the first one an element carries, in this order, after
// its id, names it among its siblings), and the listeners read them (clicks find the
// nearest marked element, input is copied into the state by the control's own marks).
// A mark added here is known to both at once.

// Each mark: its attribute and what reads it. `input`: the input listener copies the
// control's value by it; `click`: the click listener acts on it; `place`: it only names
// an element for the drawing (a windowed table body, a form, an action's outcome box
// (shared/outcome_boxes.js), a labelled region).
export const MARKS = Object.freeze([
  { attribute: "data-row-window", read_by: "place" },
  { attribute: "data-form", read_by: "place" },
  { attribute: "data-outcome", read_by: "place" },
  { attribute: "data-nav", read_by: "click" },
  { attribute: "data-action", read_by: "click" },
  { attribute: "data-auth-field", read_by: "input" },
  { attribute: "data-user-field", read_by: "input" },
  { attribute: "data-staff-field", read_by: "input" },
  { attribute: "data-record-field", read_by: "input" },
  { attribute: "data-filter-field", read_by: "input" },
  { attribute: "data-csv-filter-field", read_by: "input" },
  { attribute: "data-audit-filter-field", read_by: "input" },
  { attribute: "data-operator-select", read_by: "input" },
  { attribute: "data-archive-reason", read_by: "input" },
  { attribute: "data-archive", read_by: "click" },
  { attribute: "data-user-edit", read_by: "click" },
  { attribute: "data-user-archive", read_by: "click" },
  { attribute: "data-record-edit", read_by: "click" },
  { attribute: "data-record-archive", read_by: "click" },
  { attribute: "data-staff-edit", read_by: "click" },
  { attribute: "data-staff-archive", read_by: "click" },
  { attribute: "data-audit-detail", read_by: "click" },
  { attribute: "aria-labelledby", read_by: "place" },
  { attribute: "aria-label", read_by: "place" },
]);

// Every mark's attribute, in the table's order: what names an element for the drawing.
export const IDENTITY_ATTRIBUTES = Object.freeze(MARKS.map((mark) => mark.attribute));

// The marks of the views' own buttons that the click listener hands to the module that
// provided them (registries.js), in order: every click mark but navigation and actions,
// which the listener reads itself.
export const CLICK_ATTRIBUTES = Object.freeze(
  MARKS.filter((mark) => mark.read_by === "click" && mark.attribute !== "data-nav" && mark.attribute !== "data-action").map(
    (mark) => mark.attribute,
  ),
);

// The attributes by which the input listener copies a control's value, in order.
export const INPUT_ATTRIBUTES = Object.freeze(
  MARKS.filter((mark) => mark.read_by === "input").map((mark) => mark.attribute),
);

// The nearest element, the target or an ancestor, whose `attribute` is not empty.
export function marked(target, attribute) {
  return target.closest(`[${attribute}]:not([${attribute}=""])`);
}

// The number an attribute's text reads as, or null when it reads as none.
export function id_of(text) {
  if (typeof text !== "string" || text.trim() === "") return null;
  const number = Number(text);
  return Number.isFinite(number) ? number : null;
}
