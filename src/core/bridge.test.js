// The command bridge: the wrappers send their positional arguments under the command's
// fixed keys through the host's bridge object, send a left-out value as null, and a
// missing bridge gives a rejected promise with a message rather than a thrown error; the
// argument keys are those of the native command table.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import { COMMAND_ARGUMENT_KEYS, MISSING_BRIDGE_TEXT, commands } from "./bridge.js";

// The native command table's names and argument keys, which the native build writes
// (scripts/build; build/command_table.json in the checkout).
const NATIVE_TABLE = new URL("../../build/command_table.json", import.meta.url);

// The commands of the native table that the page never calls.
const NATIVE_ONLY = ["get_current_operator"];

function native_command_table() {
  let text;
  try {
    text = readFileSync(NATIVE_TABLE, "utf8");
  } catch (error) {
    throw new Error(
      `the native command table cannot be read (${error.code}): ${fileURLToPath(NATIVE_TABLE)} is written by the native build; run scripts/build first`,
    );
  }
  return JSON.parse(text);
}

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

  it("cover the commands the page uses, and only those", () => {
    expect(Object.keys(commands)).toEqual(Object.keys(COMMAND_ARGUMENT_KEYS));
    expect(commands).not.toHaveProperty("get_current_operator");
  });

  it("send each command the argument keys of the native table, in its order", () => {
    const native = native_command_table();
    const called_by_the_page = Object.fromEntries(
      Object.entries(native).filter(([command]) => !NATIVE_ONLY.includes(command)),
    );
    expect(
      COMMAND_ARGUMENT_KEYS,
      "COMMAND_ARGUMENT_KEYS (received) against the native table (expected); a command the page never calls belongs in NATIVE_ONLY",
    ).toEqual(called_by_the_page);
    for (const command of NATIVE_ONLY) expect(native).toHaveProperty(command);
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
