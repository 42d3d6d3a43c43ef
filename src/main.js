// Entry module of the page. It loads the style sheet and finds the root element
// into which every screen is drawn; the page's other modules start from here, and
// the build joins them all into the one script of the embedded front end.
import "./style.css";

// The element whose content every drawing replaces. Without it the page cannot
// show anything, so the script stops here with a plain error.
export const app_root = document.getElementById("app");
if (!app_root) {
  throw new Error("App root was not found.");
}
