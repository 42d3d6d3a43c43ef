// The named transitions of the settings parts of the state (the database status, the
// application information and the sample data), and what they tell of it. Modules that
// do not own the parts change them only through these ; the caller draws (the rule and the
// owners are in ui_state.js). Their loaders replace what they read whole
// (core/loaders.js).

// Folds or unfolds the developer details of the database status.
export function toggle_db_details(state) {
  state.dbStatus.detailsVisible = !state.dbStatus.detailsVisible;
}

// True when the last sample-data status read says the sample set is installed.
export function sample_data_installed(state) {
  return state.sampleData.status !== null && state.sampleData.status.installed === true;
}
