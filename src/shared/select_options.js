// Builders of the option lists of the page's selects. Each returns the option elements
// only; the caller puts its own first option ("選択してください" or "すべて", empty
// value) in front. Ids and texts from replies are escaped like every reply text.
import { escape_html } from "../core/html.js";
import { USER_STATUS_LABELS } from "./labels.js";

// One option element; `selected` marks it chosen.
export function option(value, text, selected = false) {
  return `<option value="${escape_html(value)}"${selected ? " selected" : ""}>${escape_html(text)}</option>`;
}

// The users of `users` (UserSummary rows): value the id, text the display name, the
// one with `selected_id` chosen. Without users, one option "登録済み利用者なし".
export function user_options(users, selected_id = 0) {
  if (!users || users.length === 0) return option("", "登録済み利用者なし");
  return users.map((user) => option(user.id, user.displayName, user.id === selected_id)).join("");
}

// The active staff options of `staff` for the recording staff member. When the chosen
// member is no longer among them (an id above 0 with a stored name), that member is
// added last, marked "（現在は無効）" and chosen; without any option and without a
// stored name, one option "職員候補なし".
export function recording_staff_options(staff, selected_id = 0, stored_name = "") {
  const list = staff || [];
  const options = list.map((member) => option(member.id, member.displayName, member.id === selected_id));
  const listed = list.some((member) => member.id === selected_id);
  if (!listed && selected_id > 0 && stored_name) {
    options.push(option(selected_id, `${stored_name}（現在は無効）`, true));
  }
  if (options.length === 0) return option("", "職員候補なし");
  return options.join("");
}

// The options of a choice list (ChoiceOption rows): value the code, text the label, the
// one with `selected_code` chosen. Without entries, one option "選択肢なし".
export function choice_select_options(choices, selected_code = "") {
  if (!choices || choices.length === 0) return option("", "選択肢なし");
  return choices.map((choice) => option(choice.code, choice.label, choice.code === selected_code)).join("");
}

// The three user states in their fixed order, `selected_status` chosen.
export function user_status_options(selected_status) {
  return Object.entries(USER_STATUS_LABELS)
    .map(([code, label]) => option(code, label, code === selected_status))
    .join("");
}
