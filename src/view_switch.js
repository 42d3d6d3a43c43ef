// The view switch of the main shell: the markup of the current view from the renderer
// its view module provided. A view without a renderer yet shows only its heading, the
// one level-2 heading every view has.
import { escape_html } from "./html.js";
import { view_renderer } from "./extensions.js";
import { VIEW_TITLES } from "./view_names.js";

// The bare frame of a view: its heading alone.
export function render_view_frame(state) {
  const label = Object.hasOwn(VIEW_TITLES, state.view) ? VIEW_TITLES[state.view] : "";
  return `<h2 id="screen-title">${escape_html(label)}</h2>`;
}

// The markup of the current view.
export function render_current_view(state) {
  const render = view_renderer(state.view);
  return render ? render(state) : render_view_frame(state);
}
