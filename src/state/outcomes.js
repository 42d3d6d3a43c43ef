// Where the outcome of an action goes, and which state it may still change. An action
// is never dropped: its text, success or failure, is always shown, in its own place
// while the view it was sent from is the view shown (a lock keeps the view, so a text
// that arrives during a lock is there after the unlock), else as the toast. What it
// changes in a form (the unsaved mark, the reset, the saved entry) applies only while
// the page still holds that very form object, and the view moves on only while that
// form's view is the one shown.

// The origin of an action sent now from the form `form` of the view shown (no form for
// an action of a view without one).
export function sent_from(state, form = null) {
  return { view: state.view, form };
}

// True while `current` (the part's form now) is still the form the action was sent from.
export function form_held(origin, current) {
  return origin.form !== null && origin.form === current;
}

// True while the view the action was sent from is the view shown and, for an action of
// a form, that form is still held.
export function origin_shown(state, origin, current = origin.form) {
  return state.view === origin.view && (origin.form === null || origin.form === current);
}

// Shows `text`: through `place(text)` while the origin is shown (`current` the form the
// part holds now), else as the toast.
// `unlock_empties` marks a place that the unlock empties (the lock screens' texts, or
// an error box that the bulk load's read of its view clears): a text for it that
// arrives while locked goes to the toast, which the lock keeps. Returns whether it
// went to its own place.
export function tell_outcome(state, origin, text, place, { current = origin.form, unlock_empties = false } = {}) {
  const locked = !state.auth.authenticated;
  if (origin_shown(state, origin, current) && !(locked && unlock_empties)) {
    place(text);
    return true;
  }
  state.message = text;
  return false;
}
