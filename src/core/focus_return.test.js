// @vitest-environment happy-dom
// Where the focus goes after a drawing took it from its control: back to that control
// once it is enabled again (while its command runs it waits), to the control drawn in
// its place, and where neither stands, to the view's title in the main shell or to the
// first field on a lock screen; never to the body, and never away from a control the
// person chose meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commands } from "./bridge.js";
import { settle_lost_focus } from "./focus_return.js";

let root;
let answer;

// A root holding a main area of `main_class` with the focusable title and `controls`.
function draw(controls, main_class = "main-content") {
  root.innerHTML = `<div class="app-shell"><main class="${main_class}"><h2 id="screen-title" tabindex="-1">利用者一覧</h2>${controls}</main></div>`;
}

// The command the page awaits, answered by `answer()`.
function send_command() {
  const reply = new Promise((resolve) => {
    answer = async () => {
      resolve({});
      await reply;
    };
  });
  vi.stubGlobal("torvanelis", { invoke: () => reply });
  commands.get_backup_status();
}

// What holds the focus: the title, a control's action, or the body.
function focused() {
  const active = document.activeElement;
  if (!active || active === document.body) return "body";
  return active.id === "screen-title" ? "title" : (active.getAttribute("data-action") ?? active.tagName);
}

beforeEach(() => {
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(async () => {
  if (answer) await answer();
  answer = null;
  vi.unstubAllGlobals();
  root.remove();
});

describe("settle_lost_focus", () => {
  it("gives the focus back to a button disabled while its command ran, once it is enabled", async () => {
    draw('<button data-action="create-backup">作成</button>');
    const button = root.querySelector("button");
    button.focus();
    send_command();
    // The engine's focus fixup: a disabled control loses the focus to the body.
    button.blur();
    button.disabled = true;
    settle_lost_focus(root, button);
    expect(focused()).toBe("body");
    await answer();
    button.disabled = false;
    settle_lost_focus(root, document.body);
    expect(document.activeElement).toBe(button);
  });

  it("finds the control drawn in place of one a drawing removed while its command ran", async () => {
    draw('<button data-action="refresh-db-status">再確認</button>');
    const gone = root.querySelector("button");
    gone.focus();
    send_command();
    draw("<p>確認中</p>");
    settle_lost_focus(root, gone);
    await answer();
    draw('<button data-action="refresh-db-status">再確認</button>');
    settle_lost_focus(root, document.body);
    expect(focused()).toBe("refresh-db-status");
  });

  it.each([
    ["the main shell's title", "main-content", "title"],
    ["a lock screen's first field", "main-content auth-content", "INPUT"],
  ])("sends the focus of a control gone for good to %s", (_, main_class, expected) => {
    draw('<button data-action="save-user-new">保存</button>', main_class);
    const gone = root.querySelector("button");
    gone.focus();
    draw('<input data-auth-field="unlockPassword">', main_class);
    settle_lost_focus(root, gone);
    expect(focused()).toBe(expected);
  });

  it("sends the focus of a button left disabled once nothing runs to the title", () => {
    draw('<button data-action="open-sample-data-confirm">投入</button>');
    const button = root.querySelector("button");
    button.focus();
    // The engine's focus fixup: a disabled control loses the focus to the body.
    button.blur();
    button.disabled = true;
    settle_lost_focus(root, button);
    expect(focused()).toBe("title");
  });

  it("leaves the focus where the person put it meanwhile", async () => {
    draw('<button data-action="create-backup">作成</button><input>');
    const button = root.querySelector("button");
    button.focus();
    send_command();
    // The engine's focus fixup: a disabled control loses the focus to the body.
    button.blur();
    button.disabled = true;
    settle_lost_focus(root, button);
    root.querySelector("input").focus();
    settle_lost_focus(root, document.activeElement);
    await answer();
    button.disabled = false;
    settle_lost_focus(root, document.activeElement);
    expect(focused()).toBe("INPUT");
  });
});
