// What the benchmarks of the real window share: a private Xvfb whose screen lives in a
// file, the environment the real-window checks run the application in, the screen file's
// pixels, pictures of the screen as PNG files, and stopping a child process.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import path from "node:path";
import { deflateSync } from "node:zlib";

// Starts Xvfb with a `screen.width` x `screen.height` x 24 screen kept in a file under
// `work`; resolves with the display name, the process and the screen file once the
// server has told its display number.
export function start_xvfb(work, screen) {
  const fbdir = path.join(work, "fb");
  mkdirSync(fbdir);
  const child = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${screen.width}x${screen.height}x24`, "-fbdir", fbdir, "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ display: `:${text.trim()}`, child, screen_file: path.join(fbdir, "Xvfb_screen0") });
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
}

// Fresh HOME and XDG folders in a new folder under `work`, as the environment of one run
// on `display`: no session bus, no Wayland, no accessibility bus, no portals, settings in
// memory. With `cache`, that folder is the cache folder instead of a fresh one.
export function fresh_env(work, display, cache = null) {
  const root = mkdtempSync(path.join(work, "run-"));
  const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: "1", GTK_USE_PORTAL: "0", GSETTINGS_BACKEND: "memory" };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  for (const [name, folder] of [
    ["HOME", "home"],
    ["XDG_DATA_HOME", "data"],
    ["XDG_CONFIG_HOME", "config"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_RUNTIME_DIR", "runtime"],
  ]) {
    const where = path.join(root, folder);
    mkdirSync(where, { mode: 0o700 });
    env[name] = where;
  }
  if (cache) env.XDG_CACHE_HOME = cache;
  return { root, env };
}

// Where the pixels start in the screen file (XWD: the header's length is its first field,
// then a colour map of ncolors entries of 12 bytes); each pixel is a 32-bit word.
export function xwd_pixels_start(buffer) {
  return buffer.readUInt32BE(0) + buffer.readUInt32BE(19 * 4) * 12;
}

// Writes a `width` x `height` picture as an RGB PNG file; `pixel(index)` gives the pixel
// at `index` (rows from the top) as a 0xRRGGBB word.
export function write_png(file, width, height, pixel) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const word = pixel(y * width + x);
      const at = y * (width * 3 + 1) + 1 + x * 3;
      raw[at] = (word >> 16) & 255;
      raw[at + 1] = (word >> 8) & 255;
      raw[at + 2] = word & 255;
    }
  }
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = table[(c ^ byte) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "latin1");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  writeFileSync(file, Buffer.concat([signature, chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]));
}

// Stops `child` with SIGTERM and waits for its end (SIGKILL after 5 s); nothing when it
// has already ended or never started.
export async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const late = setTimeout(() => child.kill("SIGKILL"), 5000);
  await ended;
  clearTimeout(late);
}
