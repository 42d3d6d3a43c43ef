// Bringing the page up on its root element: the state with its defaults, the idle
// timer's action, the listeners, the first drawing (the start-up screen), then the start
// of the front end.
import { attach_listeners } from "./events.js";
import { set_idle_action } from "./idle_timer.js";
import { lock_now } from "../screens/lock.js";
import { bind_page } from "./page.js";
import { render_app } from "./render.js";
import { start_front_end } from "../screens/startup.js";
import { make_ui_state } from "../state/ui_state.js";
import { expose_close_question } from "./window_close.js";
import "../views/index.js";

// Starts the page in `root`. Returns the promise of the start-up reads, which never
// rejects.
export function boot_page(root) {
  bind_page(root, make_ui_state());
  set_idle_action(lock_now);
  attach_listeners(root);
  expose_close_question(root.ownerDocument?.defaultView);
  render_app();
  return start_front_end();
}
