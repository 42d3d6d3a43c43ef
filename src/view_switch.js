// The view switch of the main shell: the markup of the current view from the renderer
// its view module provided.
import { view_renderer } from "./extensions.js";

// The markup of the current view.
export function render_current_view(state) {
  return view_renderer(state.view)(state);
}
