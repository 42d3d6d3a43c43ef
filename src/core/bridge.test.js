// The command bridge: the wrappers send their positional arguments under the command's
// fixed keys through the host's bridge object, send a left-out value as null, and a
// missing bridge gives a rejected promise with a message rather than a thrown error.
import { afterEach, describe, expect, it, vi } from "vitest";
import { COMMAND_ARGUMENT_KEYS, MISSING_BRIDGE_TEXT, commands } from "./bridge.js";

// A stand-in bridge that records its calls and answers each with `reply`.
function stand_in_bridge(reply = null) {
  const calls = [];
  vi.stubGlobal("window", {
    torvanelis: {
      invoke: (command, args, options) => {
        calls.push({ command, args, options });
        return Promise.resolve(reply);
      },
    },
  });
  return calls;
}

describe("the command wrappers", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("cover the forty commands the page uses, and only those", () => {
    expect(Object.keys(commands)).toHaveLength(40);
    expect(Object.keys(commands)).toEqual(Object.keys(COMMAND_ARGUMENT_KEYS));
    expect(commands).not.toHaveProperty("get_current_operator");
  });

  it.each([
    ["get_app_info", [], {}],
    ["unlock_app", ["pw"], { password: "pw" }],
    ["set_current_operator", [3], { staffId: 3 }],
    ["update_user", [4, { displayName: "A" }], { id: 4, input: { displayName: "A" } }],
    ["archive_staff_member", [5, "理由"], { id: 5, reason: "理由" }],
    ["list_choice_options", ["mood"], { category: "mood" }],
    ["check_duplicate_support_record", [{ userId: 1 }, null], { input: { userId: 1 }, excludeId: null }],
    ["check_duplicate_support_record", [{ userId: 1 }], { input: { userId: 1 }, excludeId: null }],
    ["restore_backup", ["tok"], { token: "tok" }],
  ])("%s sends its arguments under their keys", async (command, values, args) => {
    const calls = stand_in_bridge("reply");
    await expect(commands[command](...values)).resolves.toBe("reply");
    expect(calls).toEqual([{ command, args, options: undefined }]);
    expect(JSON.stringify(calls[0].args)).toBe(JSON.stringify(args));
  });

  it("passes a rejection on unchanged", async () => {
    vi.stubGlobal("window", { torvanelis: { invoke: () => Promise.reject("bare text") } });
    await expect(commands.get_app_info()).rejects.toBe("bare text");
  });

  it("rejects with an Error when the page has no bridge", async () => {
    vi.stubGlobal("window", {});
    await expect(commands.get_auth_state()).rejects.toThrow(new Error(MISSING_BRIDGE_TEXT));
  });
});
