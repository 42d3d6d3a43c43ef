// The one guard of the buttons that invoke a command: while a flow runs, a second click
// (or Enter, or the idle timer) that would start it again does nothing. Flows that must
// not overlap share one name.

const running = new Set();

// `flow` guarded under `name`: a call while a run under that name is under way does
// nothing and resolves at once with undefined.
export function guarded(name, flow) {
  return async (...args) => {
    if (running.has(name)) return undefined;
    running.add(name);
    try {
      return await flow(...args);
    } finally {
      running.delete(name);
    }
  };
}

// True while a flow guarded under `name` runs.
export function is_running(name) {
  return running.has(name);
}
