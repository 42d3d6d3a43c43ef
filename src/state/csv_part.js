// The named transitions of the CSV export part of the state (`csv`): entering the view
// with the record list's filters, clearing the filters, and a changed filter. Modules
// that do not own the part change it only through these ; the caller draws (the rule and the
// owners are in ui_state.js).
import { copy_record_filters, make_empty_record_filters } from "./form_factories.js";
import { CSV_COUNT_KIND, supersede } from "./wanted_replies.js";

// The status line after a filter changed.
const FILTER_CHANGED_TEXT = "条件が変更されました。出力前に件数を確認してください。";

// Forgets the count, the texts and the filter errors.
function forget_count(csv) {
  csv.filterErrors = [];
  csv.errorMessage = "";
  csv.message = "";
  csv.count = null;
}

// Entering the view: its filters start as the record list's filters as edited.
export function start_csv_from_record_filters(state) {
  state.csv.draftFilters = copy_record_filters(state.records.draftFilters);
  forget_count(state.csv);
}

// "条件をクリア" of the view: no filter at all, nothing counted.
export function clear_csv_filters(state) {
  state.csv.draftFilters = make_empty_record_filters();
  forget_count(state.csv);
}

// A filter was changed by input (already copied into the draft): a count still under
// way counts the filters as they were, so its answer is unwanted and the view's
// buttons, disabled while it ran, are usable again at once. Returns true when it
// ended such a count: only then is there anything to draw.
export function note_csv_filter_changed(state) {
  const { csv } = state;
  supersede(CSV_COUNT_KIND);
  const was_counting = csv.loading;
  csv.loading = false;
  forget_count(csv);
  csv.message = FILTER_CHANGED_TEXT;
  return was_counting;
}
