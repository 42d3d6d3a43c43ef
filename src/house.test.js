// The house rules that the code itself can be asked about: nothing in state/ reaches a
// module that draws (the rule of who draws, state/ui_state.js), and the core names none
// of the views' buttons and imports none of their modules (the views provide what their
// buttons do, core/registries.js; the start-up wiring loads them all by views/index.js).
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const src = path.dirname(fileURLToPath(import.meta.url));

// The page's modules (no tests) under `folder` of src/.
function modules_in(folder) {
  return readdirSync(path.join(src, folder))
    .filter((name) => name.endsWith(".js") && !name.endsWith(".test.js"))
    .map((name) => path.join(src, folder, name));
}

// The page modules `file` imports, as paths.
function imports_of(file) {
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(/^import (?:[^"]*from )?"(\.[^"]+)";$/gm)].map((match) => path.resolve(path.dirname(file), match[1]));
}

// Every page module `file` reaches through its imports, itself included.
function reached_from(file, seen = new Set()) {
  if (seen.has(file)) return seen;
  seen.add(file);
  for (const next of imports_of(file)) reached_from(next, seen);
  return seen;
}

const DRAWING_MODULES = ["core/render.js", "core/draw_in_place.js", "core/frames.js"].map((name) => path.join(src, name));

describe("the house", () => {
  it.each(modules_in("state").map((file) => [path.relative(src, file), file]))("%s reaches no drawing module", (_, file) => {
    const reached = reached_from(file);
    expect(DRAWING_MODULES.filter((module) => reached.has(module)).map((module) => path.relative(src, module))).toEqual([]);
  });

  it("has no core module naming a view's button, nor importing a view", () => {
    const view_files = [...modules_in("views"), ...modules_in("views/common")];
    const names = new Set();
    for (const file of view_files) {
      const text = readFileSync(file, "utf8");
      for (const match of text.matchAll(/data-action="([a-z-]+)"/g)) names.add(match[1]);
      for (const match of text.matchAll(/data-([a-z]+-(?:edit|archive|detail))=/g)) names.add(`data-${match[1]}`);
    }
    // The core's own actions (its dialogs' buttons, close-dialog among them) are the
    // screens' (screens/screen_actions.js), which the views' markup may name too.
    const own = readFileSync(path.join(src, "screens/screen_actions.js"), "utf8");
    for (const match of own.matchAll(/^  "([a-z-]+)": /gm)) names.delete(match[1]);
    expect(names.size).toBeGreaterThan(0);
    // The table of the markup's marks is the vocabulary the drawing keys elements by.
    const core = modules_in("core").filter((file) => !file.endsWith("markup_marks.js"));
    for (const file of core) {
      const text = readFileSync(file, "utf8");
      const named = [...names].filter((name) => text.includes(`"${name}"`) || text.includes(`'${name}'`));
      expect(named, path.relative(src, file)).toEqual([]);
      // The start-up wiring loads the views once, through views/index.js, and names none.
      const views = imports_of(file).filter((module) => module.includes(`${path.sep}views${path.sep}`));
      expect(views.filter((module) => module !== path.join(src, "views/index.js")), path.relative(src, file)).toEqual([]);
    }
  });
});
