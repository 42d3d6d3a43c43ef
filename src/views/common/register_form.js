// One controller for the two register forms, users and staff members: opening an entry
// for editing (entry_opener.js) and saving the form, as a new entry or as the opened
// one. A register is described by a record (below); the two views differ only in their
// fields, commands, texts and the lists a save reads again.
//
// A register: `part(state)` its part of the state (form, formErrors, loading, saving and
// the editing id under `editing_key`); `edit_view`, `list_view`; `guard`, the busy name
// of its save; `read(id)`, `create(input)`, `update(id, input)` its commands;
// `form_from_reply`, `make_form`, `check`, `build_input` its form conversions;
// `created_text`, `updated_text`; `reloads()` the loaders a save starts; `save_action`,
// its save buttons' action name without the mode ("save-user" for "save-user-new").
import { guarded } from "../../core/busy.js";
import { error_message_of } from "../../shared/error_text.js";
import { page } from "../../core/page.js";
import { outcome_boxes } from "../../shared/outcome_boxes.js";
import { render_app } from "../../core/render.js";
import { form_held, origin_shown, sent_from, tell_outcome } from "../../state/outcomes.js";
import { enter_view } from "../../state/wanted_replies.js";
import { entry_opener } from "./entry_opener.js";

// The flows of `register`: `open_for_edit(id)` and `save_form(mode)`.
export function register_form_flows(register) {
  const open_for_edit = entry_opener(register);

  // Saves the form (mode `new` or `edit`): the page's checks first, then the create or
  // the update; on success the notice, and the lists a save touches read again; on
  // failure the back end's text. The reply is never dropped: while the form it was
  // sent from is held, the form starts afresh, and while that form's view is still
  // shown (a lock keeps it), the unsaved mark clears and the list is shown; a failure
  // goes to the form's errors while it is shown, else to the toast.
  const save_form = guarded(register.guard, async (mode) => {
    const state = page.state;
    const part = register.part(state);
    part.formErrors = register.check(part.form);
    if (part.formErrors.length > 0) {
      render_app({ reveal: outcome_boxes(`${register.save_action}-${mode}`) });
      return;
    }
    part.saving = true;
    state.message = "";
    render_app();
    const origin = sent_from(state, part.form);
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
      state.message = text;
      if (origin_shown(state, origin, part.form)) {
        state.dirty = false;
        enter_view(state, register.list_view);
      }
      if (form_held(origin, part.form)) {
        part.form = register.make_form();
        part.formErrors = [];
      }
      await Promise.all(register.reloads());
      part.saving = false;
      render_app({ reveal: outcome_boxes(`${register.save_action}-${mode}`) });
    } catch (failure) {
      tell_outcome(state, origin, error_message_of(failure), (text) => {
        part.formErrors = [text];
      }, { current: part.form });
      part.saving = false;
      render_app({ reveal: outcome_boxes(`${register.save_action}-${mode}`) });
    }
  });

  return { open_for_edit, save_form };
}
