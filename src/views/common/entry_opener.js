// Opening an entry for editing, for every kind of entry that has an edit view: users,
// staff members and support records. An entry kind is described by a record:
// `part(state)` its part of the state (form, formErrors, loading and the editing id
// under `editing_key`), `edit_view`, `read(id)` its command, `form_from_reply` and
// `make_form` its form conversions, and optionally `on_open(part)`, what else of the
// part an opening resets.
import { error_message_of } from "../../shared/error_text.js";
import { unsaved_input_stops } from "../../screens/navigation.js";
import { id_of } from "../../core/markup_marks.js";
import { page } from "../../core/page.js";
import { render_app } from "../../core/render.js";
import { read_with_ticket } from "../../core/loaders.js";
import { enter_view } from "../../state/wanted_replies.js";

// The opener of `entry`: `open_for_edit(id)` opens entry `id` in the edit view. With
// unsaved input elsewhere it asks first and remembers the id, so the dialog's "移動する"
// comes back here with it. The reply fills the form only while that view and entry are
// still shown and no newer open was started, so it can never fill a form the user is
// no longer looking at; a failed read leaves a blank form (whose save registers a new
// entry) under the failure's text. A read that a lock dropped is sent again after the
// unlock while the edit view still waits for it.
export function entry_opener(entry) {
  async function open_for_edit(id) {
    const state = page.state;
    const part = entry.part(state);
    part[entry.editing_key] = id;
    if (unsaved_input_stops(entry.edit_view)) return;
    enter_view(state, entry.edit_view);
    state.message = "";
    part.loading = true;
    part.formErrors = [];
    if (entry.on_open) entry.on_open(part);
    state.dirty = false;
    render_app();
    const { wanted, newest, reply: form, failure } = await read_with_ticket(
      entry.edit_view,
      async () => entry.form_from_reply(await entry.read(id)),
      { view: true, repeat: () => reopen(id) },
    );
    if (wanted) {
      part.form = failure ? entry.make_form() : form;
      part.formErrors = failure ? [error_message_of(failure.error)] : [];
    }
    if (!newest) return;
    part.loading = false;
    render_app();
  }

  // Opens entry `id` again after an unlock, while its edit view is still the one shown.
  function reopen(id) {
    const state = page.state;
    if (state.view === entry.edit_view && entry.part(state)[entry.editing_key] === id) open_for_edit(id);
  }

  return open_for_edit;
}

// What a click on an entry's edit button does, for `provide_click_marks`: the button's
// mark `attribute` holds the entry's id, which `open_for_edit` opens; a button without
// an id does nothing.
export function edit_button_click(attribute, open_for_edit) {
  return {
    [attribute]: (element) => {
      const id = id_of(element.getAttribute(attribute));
      if (id === null) return false;
      open_for_edit(id);
      return true;
    },
  };
}
