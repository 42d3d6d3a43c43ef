// Runs the page tests: every e2e/*.flow.js (or the files named on the command line), one
// file at a time, under Node's own test runner. Each file starts its own test host and
// browser, so files never share a running application. The runner's exit code is ours.
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const e2e_dir = path.dirname(fileURLToPath(import.meta.url));
const repo_root = path.resolve(e2e_dir, "..");

// A single test that waits longer than this fails instead of holding the run forever
// (a bridge call that never answers, say); it is no measure of speed.
const test_limit_ms = 120000;

const named = process.argv.slice(2).map((file) => path.resolve(file));
const files =
  named.length > 0
    ? named
    : readdirSync(e2e_dir)
        .filter((name) => name.endsWith(".flow.js"))
        .sort()
        .map((name) => path.join(e2e_dir, name));

if (files.length === 0) {
  console.error("no page tests found in e2e/");
  process.exit(1);
}

const runner = spawn(
  process.execPath,
  ["--test", "--test-concurrency=1", `--test-timeout=${test_limit_ms}`, ...files],
  { cwd: repo_root, stdio: "inherit" },
);
// Ctrl-C reaches the runner through the terminal's process group; the wrapper waits for it.
process.on("SIGINT", () => {});
process.on("SIGTERM", () => runner.kill("SIGTERM"));
runner.on("error", (error) => {
  console.error(`could not start the test runner: ${error.message}`);
  process.exit(1);
});
runner.on("exit", (code, signal) => {
  process.exit(code ?? (signal ? 1 : 0));
});
