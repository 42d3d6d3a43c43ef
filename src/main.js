// Entry module of the page. It loads the style sheet, finds the root element into which
// every screen is drawn, and starts the page there; the build joins the page's modules
// into the one script of the embedded front end.
import "./style.css";
import { boot_page } from "./core/boot.js";

// The element whose content every drawing replaces. Without it the page cannot
// show anything, so the script stops here with a plain error.
export const app_root = document.getElementById("app");
if (!app_root) {
  throw new Error("App root was not found.");
}
boot_page(app_root);
