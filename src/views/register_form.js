// One controller for the two register forms, users and staff members: opening an entry
// for editing and saving the form, as a new entry or as the opened one. A register is
// described by a record (below); the two views differ only in their fields, commands,
// texts and the lists a save reads again.
//
// A register: `part(state)` its part of the state (form, formErrors, loading, saving and
// the editing id under `editing_key`); `edit_view`, `list_view`; `guard`, the busy name
// of its save; `read(id)`, `create(input)`, `update(id, input)` its commands;
// `form_from_reply`, `make_form`, `check`, `build_input` its form conversions;
// `created_text`, `updated_text`; `reloads()` the loaders a save starts.
import { guarded } from "../busy.js";
import { error_message_of } from "../error_text.js";
import { unsaved_input_stops } from "../navigation.js";
import { page } from "../page.js";
import { render_app } from "../render.js";
import { enter_view, is_newest, stands, take_ticket } from "../standing.js";

// The flows of `register`: `open_for_edit(id)` and `save_form(mode)`.
export function register_form_flows(register) {
  // Opens entry `id` in the edit view. With unsaved input elsewhere it asks first; the
  // dialog's "移動する" comes back here with the remembered id. The reply fills the form
  // only while that view and entry are still shown and no newer open was started; a
  // failed read leaves a blank form whose save registers a new entry.
  async function open_for_edit(id) {
    const state = page.state;
    const part = register.part(state);
    part[register.editing_key] = id;
    if (unsaved_input_stops(register.edit_view)) return;
    enter_view(state, register.edit_view);
    const ticket = take_ticket({ kind: register.edit_view });
    state.message = "";
    part.loading = true;
    part.formErrors = [];
    state.dirty = false;
    render_app();
    let form;
    let errors = [];
    try {
      form = register.form_from_reply(await register.read(id));
    } catch (failure) {
      form = register.make_form();
      errors = [error_message_of(failure)];
    }
    if (stands(ticket)) {
      part.form = form;
      part.formErrors = errors;
    } else if (!is_newest(ticket)) {
      return;
    }
    part.loading = false;
    render_app();
  }

  // Saves the form (mode `new` or `edit`): the page's checks first, then the create or
  // the update; on success the list with its notice, and the lists a save touches read
  // again; on failure the form stays as typed with the back end's text. A reply that
  // comes after the user moved on changes nothing of what they see now; the lists are
  // read again all the same.
  const save_form = guarded(register.guard, async (mode) => {
    const state = page.state;
    const part = register.part(state);
    part.formErrors = register.check(part.form);
    if (part.formErrors.length > 0) {
      render_app();
      return;
    }
    part.saving = true;
    state.message = "";
    render_app();
    const ticket = take_ticket();
    try {
      const input = register.build_input(part.form);
      const id = part.form.id;
      let text;
      if (mode === "edit" && id !== null && id !== undefined) {
        await register.update(id, input);
        text = register.updated_text;
      } else {
        await register.create(input);
        text = register.created_text;
      }
      if (stands(ticket)) {
        state.message = text;
        state.dirty = false;
        part.form = register.make_form();
        part.formErrors = [];
        enter_view(state, register.list_view);
      }
      await Promise.all(register.reloads());
    } catch (failure) {
      if (stands(ticket)) part.formErrors = [error_message_of(failure)];
    }
    part.saving = false;
    render_app();
  });

  return { open_for_edit, save_form };
}
