// The running page: its root element and its state, bound once at start-up. Flows and
// listeners reach both through this one record, so tests can bind a state of their own.

// `root` is the element every drawing fills; `state` the page's state object.
export const page = { root: null, state: null };

// Binds the root element and the state for the life of the page.
export function bind_page(root, state) {
  page.root = root;
  page.state = state;
}
