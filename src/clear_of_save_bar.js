// Keeps the control that takes the focus clear of a form's sticky save bar. The style
// sheet keeps the bar's height free at the bottom whenever the browser scrolls a control
// into view (scroll padding), which Chromium honours for the whole control; WebKit
// reveals only the caret of a text area, so a text area of four lines reached by Tab
// would stand half under the bar. After the browser's own scrolling (the next animation
// frame, before anything is painted) a control that still reaches under the bar is
// scrolled up by what is covered, never so far that its top leaves the window.

// The space kept between a control and the bar's top edge, in CSS pixels.
const GAP = 8;

// The window's scroll by which `control` stands clear of the bar whose top edge is at
// `bar_top` (both relative to the viewport); 0 when it already does.
export function scroll_to_clear(control_top, control_bottom, bar_top) {
  if (control_bottom + GAP <= bar_top) return 0;
  return Math.max(0, Math.min(control_bottom + GAP - bar_top, control_top - GAP));
}

const installed = new WeakSet();

// Listens, once per document, for the focus entering a control of a form with a save bar.
export function keep_focus_clear_of_save_bar(doc) {
  const view = doc?.defaultView;
  if (!view || typeof doc.addEventListener !== "function" || installed.has(doc)) return;
  installed.add(doc);
  doc.addEventListener("focusin", (event) => {
    const control = event.target;
    if (typeof control?.closest !== "function" || control.closest(".form-actions, .modal")) return;
    view.requestAnimationFrame(() => {
      const bar = doc.querySelector(".form-actions");
      if (!bar || doc.activeElement !== control) return;
      const box = control.getBoundingClientRect();
      const by = scroll_to_clear(box.top, box.bottom, bar.getBoundingClientRect().top);
      if (by > 0) view.scrollBy(0, by);
    });
  });
}
