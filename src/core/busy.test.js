// The busy guard of the command buttons: a second start while a run is under way does
// nothing, flows under one name exclude each other, and a run that fails frees its name.
import { describe, expect, it } from "vitest";
import { guarded, is_running } from "./busy.js";

// A flow whose runs end only when `finish` is called; `runs` counts its starts.
function held_flow() {
  const flow = { runs: 0, finish: null };
  flow.run = async (value) => {
    flow.runs += 1;
    await new Promise((resolve) => {
      flow.finish = resolve;
    });
    return value;
  };
  return flow;
}

describe("guarded", () => {
  it("ignores a second call while the first runs, and runs again once it ended", async () => {
    const flow = held_flow();
    const save = guarded("test-save", flow.run);
    const first = save("a");
    const second = save("b");
    expect(flow.runs).toBe(1);
    expect(is_running("test-save")).toBe(true);
    expect(await second).toBeUndefined();
    flow.finish();
    expect(await first).toBe("a");
    expect(is_running("test-save")).toBe(false);
    const third = save("c");
    expect(flow.runs).toBe(2);
    flow.finish();
    expect(await third).toBe("c");
  });

  it("keeps flows under one name from overlapping", async () => {
    const create = held_flow();
    const restore = held_flow();
    const start_create = guarded("test-backup", create.run);
    const start_restore = guarded("test-backup", restore.run);
    const running = start_create();
    await start_restore();
    expect(restore.runs).toBe(0);
    create.finish();
    await running;
    const next = start_restore();
    expect(restore.runs).toBe(1);
    restore.finish();
    await next;
  });

  it("frees its name when the flow throws", async () => {
    const failing = guarded("test-fail", async () => {
      throw new Error("broken");
    });
    await expect(failing()).rejects.toThrow("broken");
    expect(is_running("test-fail")).toBe(false);
  });
});
