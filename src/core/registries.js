// The places where the modules of the screens and views plug into the page core: the
// renderer of each view, the whole definition of each dialog kind (heading, width,
// body), the actions of the buttons a module draws, what a click on the other marked
// buttons a module draws does (an entry's edit and archive buttons, an audit entry's
// detail), and the few flows started by name where the module that starts them does not
// import the one that provides them (opening a user, a staff member or a record for
// editing behind the unsaved-input question, the CSV count on entering its view, and
// what a changed CSV filter does). A module registers what it owns when it is imported
// (views/index.js imports the views), so the core never imports a view; a view, dialog,
// action, click mark or flow asked for that no module provided is a fault of the page
// and throws.

// The flows the core starts by name, each provided by the view module that owns it.
// The core names them through these constants; a name that is none of them is refused
// loudly, so a mistyped name cannot quietly do nothing.
export const FLOWS = Object.freeze(
  Object.fromEntries(
    [
      "open_user_for_edit",
      "open_staff_for_edit",
      "open_record_for_edit",
      "count_csv_records",
      "csv_filter_changed",
    ].map(
      (name) => [name, name],
    ),
  ),
);
const FLOW_NAMES = new Set(Object.values(FLOWS));

// Throws for a flow name that is none of FLOWS.
function known_flow(name) {
  if (!FLOW_NAMES.has(name)) throw new Error(`unknown flow: ${String(name)}`);
  return name;
}

// Adds every entry of `named` to `registry`, all of them or, when one of the names
// (each passed through `check` first) is there already, none: a name provided twice is
// a fault of the page and throws, naming it as a `what`, when the second module loads.
function provide_each(registry, what, named, check = (name) => name) {
  const entries = Object.entries(named);
  for (const [name] of entries) {
    if (registry.has(check(name))) throw new Error(`${what} provided twice: ${name}`);
  }
  for (const [name, value] of entries) registry.set(name, value);
}

const view_renderers = new Map();
const dialogs = new Map();
const flows = new Map();
const actions = new Map();
const click_marks = new Map();

// Registers `render(state) -> HTML` as the renderer of view `view_id`. A view provided
// twice is a fault of the page and throws when the second module loads.
export function provide_view(view_id, render) {
  if (view_renderers.has(view_id)) throw new Error(`view provided twice: ${view_id}`);
  view_renderers.set(view_id, render);
}

// The ids of every view provided so far.
export function provided_view_ids() {
  return [...view_renderers.keys()];
}

// The renderer of `view_id`; throws when no module provided one.
export function view_renderer(view_id) {
  const render = view_renderers.get(view_id);
  if (!render) throw new Error(`no renderer for view: ${String(view_id)}`);
  return render;
}

// Defines the dialog kind `kind` whole: its heading `title`, whether it is `wide`, and
// `body(state) -> HTML`, everything under the heading, the button row included. The
// module whose flows open the kind defines it, once; a kind defined twice is a fault of
// the page and throws when the second module loads.
export function provide_dialog(kind, { title, wide = false, body }) {
  if (dialogs.has(kind)) throw new Error(`dialog provided twice: ${kind}`);
  dialogs.set(kind, Object.freeze({ title, wide, body }));
}

// The definition of dialog kind `kind`; throws when no module provided one.
export function dialog_definition(kind) {
  const definition = dialogs.get(kind);
  if (!definition) throw new Error(`no dialog: ${String(kind)}`);
  return definition;
}

// The kinds of every dialog defined so far.
export function provided_dialog_kinds() {
  return [...dialogs.keys()];
}

// Registers every function of `named_flows` under its key, one of FLOWS. A flow
// provided twice is a fault of the page and throws when the second module loads.
export function provide_flows(named_flows) {
  provide_each(flows, "flow", named_flows, known_flow);
}

// The names of every flow provided so far.
export function provided_flow_names() {
  return [...flows.keys()];
}

// Runs the flow `name` with `args` and returns what it returns (the archive opener
// answers at once whether the click was its own; the others are asynchronous and catch
// their own failures); throws when no module provided it.
export function run_flow(name, ...args) {
  const flow = flows.get(known_flow(name));
  if (!flow) throw new Error(`flow not provided: ${name}`);
  return flow(...args);
}

// Registers every function of `named_actions` as the action of the `data-action` name
// it is keyed by; the module that draws a button provides its action beside the code
// that draws it (those of the screens the core draws are in screens/screen_actions.js).
// A name provided twice is a fault of the page and throws when the second module
// loads, so every name has exactly one provider.
export function provide_actions(named_actions) {
  provide_each(actions, "action", named_actions);
}

// The names of every action provided so far.
export function provided_action_names() {
  return [...actions.keys()];
}

// Carries out the action `name` and returns what it returns; a name without a provider
// is a fault of the markup and throws, so a mistyped name cannot quietly do nothing.
export function run_action(name) {
  const action = actions.get(name);
  if (!action) throw new Error(`unknown action: ${String(name)}`);
  return action();
}

// Registers every function of `named_marks` as what a click on the nearest element
// carrying the mark attribute it is keyed by does: `handle(element)` returns true when
// it handled the click (an archive button without an id, say, handles none). The module
// that draws the marked buttons provides it; a mark provided twice throws.
export function provide_click_marks(named_marks) {
  provide_each(click_marks, "click mark", named_marks);
}

// The click marks provided so far.
export function provided_click_marks() {
  return [...click_marks.keys()];
}

// Hands the click on `element` to the provider of its mark `attribute`; true when the
// provider handled it. A mark without a provider is a fault of the page and throws.
export function run_click_mark(attribute, element) {
  const handle = click_marks.get(attribute);
  if (!handle) throw new Error(`no provider of the click mark ${attribute}`);
  return handle(element) === true;
}
