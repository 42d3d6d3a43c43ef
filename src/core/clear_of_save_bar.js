// Keeps the control that takes the focus wholly in the window, with its label and its
// hint, both ways, in every view: clear of a form's sticky save bar where there is one,
// and above the window's bottom edge where there is none. The style sheet keeps the
// height of the bar free at the bottom whenever the browser scrolls a control into view
// (scroll padding), which Chromium honours for the whole control; WebKit reveals only the
// caret of a text field, so a text area of four lines reached by Tab would stand half
// under the bar, and an input near the window's bottom edge with its lower border and its
// hint cut off. Backwards, both browsers stop with the control at the window's top edge,
// its label above it, and WebKit with a text area's top cut off. After the browser's own
// scrolling (the next animation frame, before anything is painted) a control that still
// reaches under the bar, or whose hint under it does (the browser's scrolling knows
// nothing of the hint), is scrolled up by what is covered, never so far that its top
// leaves the window; so is one reached by Tab or Shift+Tab that reaches below the
// window's bottom edge; and one reached by Tab or Shift+Tab whose label or top stands
// above the window is scrolled down until both are in view. Focus that the page moves
// itself, without scrolling (back to a pressed button once its action ended, to a
// dialog's opener), and focus given by the pointer stay unscrolled by the window's edges:
// the page shows what it means to show there (an action's outcome), and the page must not
// move between a press and its release. Dialogs keep their own focus and scroll inside
// themselves; the bar's own buttons always stand in view, so Tab or Shift+Tab among
// them, or into them, leaves the window where it stood while the bar was in it.

// The space kept between a control and the bottom edge it must stay above, and between
// the window's top edge and a control's label, in CSS pixels.
const GAP = 8;

// The window's scroll by which `control` stands clear of the edge at `limit` (the bar's
// top edge or the window's bottom edge; all relative to the viewport); 0 when it already
// does.
export function scroll_to_clear(control_top, control_bottom, limit) {
  if (control_bottom + GAP <= limit) return 0;
  return Math.max(0, Math.min(control_bottom + GAP - limit, control_top - GAP));
}

// The window's scroll (negative: upwards) by which a control whose label (or, without
// one, the control itself) begins at `top` relative to the viewport stands with that top
// in the window; 0 when it does.
export function scroll_to_show_top(top) {
  return top < GAP ? top - GAP : 0;
}

// Where the label of `control` begins: the top of its labelled field, else its own.
function label_top(control) {
  const field = control.closest(".field");
  return (field ?? control).getBoundingClientRect().top;
}

// Where what belongs to `control` ends: the bottom of its labelled field, with the hint
// under the control, else the control's own bottom.
function field_bottom(control) {
  const field = control.closest(".field");
  return (field ?? control).getBoundingClientRect().bottom;
}

// The save bar that can stand over `control`: the bar of the form the control comes
// before. A bar sticks only within its form, so it never covers what follows it.
function bar_over(doc, control) {
  const bar = doc.querySelector(".form-actions");
  return bar && control.compareDocumentPosition(bar) & Node.DOCUMENT_POSITION_FOLLOWING ? bar : null;
}

const installed = new WeakSet();

// Listens, once per document, for Tab and for the focus entering a control outside the
// dialogs and the save bar.
export function keep_focus_clear_of_save_bar(doc) {
  const view = doc?.defaultView;
  if (!view || typeof doc.addEventListener !== "function" || installed.has(doc)) return;
  installed.add(doc);
  // True while Tab is held down: the focus moved meanwhile comes from it (WebKit moves it
  // in a task of its own after the key's). GTK names Shift+Tab "ISO_Left_Tab", which
  // WebKit may not report as "Tab"; its key code is Tab's all the same.
  let tabbing = false;
  // Where the window stood when Tab went down while the save bar stood wholly in it: the
  // bar's buttons are then in view already, yet Chromium, asked to show a button of a
  // sticky bar, scrolls to where the bar would stand unstuck (the form's end), and what
  // the person was reading (the error list at the form's top) leaves the window.
  let bar_shown_at = null;
  const is_tab = (event) => event.key === "Tab" || event.keyCode === 9;
  doc.addEventListener(
    "keydown",
    (event) => {
      tabbing = is_tab(event);
      const bar = tabbing ? doc.querySelector(".form-actions") : null;
      const rect = bar?.getBoundingClientRect();
      bar_shown_at = rect && rect.top >= 0 && rect.bottom <= doc.documentElement.clientHeight ? view.scrollY : null;
    },
    true,
  );
  doc.addEventListener(
    "keyup",
    (event) => {
      if (is_tab(event)) tabbing = false;
    },
    true,
  );
  // The focus event, caught on its way down, and not focusin: WebKit sends a date or time
  // input no focusin when one of its edit fields takes the focus.
  doc.addEventListener(
    "focus",
    (event) => {
      const control = event.target;
      if (typeof control?.closest !== "function" || control.closest(".modal")) return;
      if (control.closest(".form-actions")) {
        const back_to = tabbing ? bar_shown_at : null;
        // After the browser's own scrolling, before anything is painted.
        if (back_to !== null) view.requestAnimationFrame(() => view.scrollY !== back_to && view.scrollTo(0, back_to));
        return;
      }
      const by_tab = tabbing;
      view.requestAnimationFrame(() => {
        if (doc.activeElement !== control) return;
        const bar = bar_over(doc, control);
        const window_bottom = doc.documentElement.clientHeight;
        const limit = bar ? Math.min(bar.getBoundingClientRect().top, window_bottom) : by_tab ? window_bottom : Infinity;
        const down = scroll_to_clear(control.getBoundingClientRect().top, field_bottom(control), limit);
        const by = down > 0 ? down : by_tab ? scroll_to_show_top(label_top(control)) : 0;
        if (by !== 0) view.scrollBy(0, by);
      });
    },
    true,
  );
}
