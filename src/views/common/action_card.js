// The large navigation card of the home view and the settings hub: a button that takes
// the user to another view, with a title, a line on what is there and, for the one most
// important card, a mark saying so.
import { escape_html } from "../../core/html.js";

// A card leading to `target_view`; `featured` marks it as the most important one.
export function render_action_card(target_view, title, text, featured = false) {
  const classes = featured ? "action-card featured" : "action-card";
  const mark = featured ? "<em>最優先の操作</em>" : "";
  return `<button type="button" class="${classes}" data-nav="${escape_html(target_view)}"><strong>${escape_html(title)}</strong><span>${escape_html(text)}</span>${mark}</button>`;
}

// A grid of cards given as [target view, title, text, featured] rows, labelled `label`.
export function render_action_grid(classes, label, cards) {
  const buttons = cards.map((card) => render_action_card(...card)).join("");
  return `<section class="${classes}" aria-label="${escape_html(label)}">${buttons}</section>`;
}
