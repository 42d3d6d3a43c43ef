// The named transitions of the settings parts of the state (the database status, the
// application information and the sample data), and what they tell of it. Modules that
// do not own the parts change them only through these (the rule and the owners are in
// ui_state.js); each asks for the drawing. Their loaders replace what they read whole
// (loaders.js).
import { render_app } from "../core/render.js";

// Folds or unfolds the developer details of the database status.
export function toggle_db_details(state) {
  state.dbStatus.detailsVisible = !state.dbStatus.detailsVisible;
  render_app();
}

// True when the last sample-data status read says the sample set is installed.
export function sample_data_installed(state) {
  return state.sampleData.status !== null && state.sampleData.status.installed === true;
}
