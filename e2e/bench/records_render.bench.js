// Page benchmark, run by hand: how long Chromium takes to draw the record list view
// with 1,000 and with 10,000 rows, the first drawing after a list reply (the rows are
// built) and a redrawing for an unrelated reason (a dialog opened and closed; the rows'
// markup is reused). It runs the real page against the test host in Debian's Chromium.
// The list itself is a fake: the page's call of `list_support_records` is answered by
// the browser with N generated rows in the host's reply envelope, so the page's own
// bridge, loader and renderer do the work while the back end need not store thousands
// of records first; the rows have exactly the keys of a row the back end returns.
//
// The host comes from the page tests' harness; the page is opened in a browser of the
// benchmark's own, started like the harness's but with the collector callable, so that
// every sample starts after a full garbage collection and does not pay for the garbage
// of the sample before it.
//
// Each drawing is split at the root element's content setter into building the markup
// (script up to the setter), replacing the DOM (the setter) and a forced style and
// layout pass after it, the work the browser does before the next frame anyway.
//
// Run: node e2e/bench/records_render.bench.js   (TV_BUILD_DIR picks the test host's build)
import { chromium } from "playwright-core";
import { chromium_args, start_app, viewport } from "../harness.js";
import { fake_record_rows } from "../held_replies.js";
import {
  dismiss_setup_guide_for_good,
  must_invoke,
  set_up_through_commands,
  wait_for_text,
  wait_for_title,
} from "../steps.js";

// The list sizes, and how many drawings of each kind are timed per size (each redraw
// sample is a dialog opened and closed again, so two drawings).
const SIZES = [1000, 10000];
const FIRST_DRAW_SAMPLES = 7;
const REDRAW_SAMPLES = 15;

// The harness's Chromium flags, and the collector exposed to the page as window.gc.
const CHROMIUM_ARGS = [...chromium_args, "--js-flags=--expose-gc"];

// Installed before any script of the page: records, for every replacement of the root
// element's content, when the setter was entered, when the new DOM stood and when the
// forced layout ended; and when the bridge finished parsing the last large reply.
function install_probes() {
  const probes = { draws: [], parsed_at: 0 };
  window.__render_probes = probes;
  const parse = JSON.parse;
  JSON.parse = function parse_and_mark(text, reviver) {
    const value = parse.call(this, text, reviver);
    if (typeof text === "string" && text.length > 20000) probes.parsed_at = performance.now();
    return value;
  };
  const inner = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML");
  Object.defineProperty(Element.prototype, "innerHTML", {
    configurable: true,
    get: inner.get,
    set(html) {
      if (this.id !== "app") {
        inner.set.call(this, html);
        return;
      }
      const entered = performance.now();
      inner.set.call(this, html);
      const replaced = performance.now();
      void this.offsetHeight;
      probes.draws.push({ entered, replaced, laid_out: performance.now(), length: html.length });
    },
  });
}

// The median and the smallest of `values`.
function summarize(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0] };
}

// One line of the result table: the median (and smallest) of each part, in ms.
function report(label, samples) {
  const parts = ["build", "dom", "layout", "total"].map((part) => {
    const { median, min } = summarize(samples.map((sample) => sample[part]));
    return `${part} ${median.toFixed(1)} (${min.toFixed(1)})`;
  });
  console.log(`${label.padEnd(24)} ${parts.join("   ")}`);
}

// A timing, or the reason why there is none: the page drew without replacing the root's
// content (a page that draws in place; page_drawings.bench.js measures that one).
function drawn(timing) {
  if (timing === null) {
    throw new Error("the page drew without replacing the root's content: measure it with page_drawings.bench.js");
  }
  return timing;
}

// Reads the list again with "検索する" and times the drawing that follows the reply:
// from the end of the reply's parsing to the new DOM and its layout.
async function time_first_draw(page, count) {
  await page.evaluate(() => window.gc());
  return drawn(await page.evaluate(async (expected) => {
    const probes = window.__render_probes;
    probes.draws = [];
    probes.parsed_at = 0;
    document.querySelector('[data-action="search-records"]').click();
    const badge = () => document.querySelector(".panel .sample-label")?.textContent;
    while (!(probes.parsed_at > 0 && badge() === `${expected}件` && !document.querySelector(".panel .mock-status"))) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    const draw = probes.draws.find((entry) => entry.entered > probes.parsed_at);
    if (!draw) return null;
    return {
      build: draw.entered - probes.parsed_at,
      dom: draw.replaced - draw.entered,
      layout: draw.laid_out - draw.replaced,
      total: draw.laid_out - probes.parsed_at,
      rows: document.querySelectorAll(".panel tbody tr").length,
    };
  }, count));
}

// Clicks `selector` and times the drawing that the click makes synchronously.
async function time_click_draw(page, selector) {
  await page.evaluate(() => window.gc());
  return drawn(await page.evaluate((css) => {
    const probes = window.__render_probes;
    probes.draws = [];
    const clicked = performance.now();
    document.querySelector(css).click();
    const draw = probes.draws[0];
    if (!draw) return null;
    return {
      build: draw.entered - clicked,
      dom: draw.replaced - draw.entered,
      layout: draw.laid_out - draw.replaced,
      total: draw.laid_out - clicked,
    };
  }, selector));
}

// Sets up one application with a real record (the template of the fake rows' keys),
// opens the record list, then times both drawings at each size and prints the table.
async function main() {
  const app = await start_app();
  let browser = null;
  try {
    const [staff] = await set_up_through_commands(app, ["職員A"]);
    const user = await must_invoke(app, "create_user", {
      input: { displayName: "利用者1", realName: "", kana: "", note: "", status: "active", startDate: "", endDate: "" },
    });
    const today = await app.page.evaluate(() => {
      const now = new Date();
      const pad = (number) => String(number).padStart(2, "0");
      return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
    });
    await must_invoke(app, "create_support_record", {
      input: {
        userId: user.id, recordDate: today, attendanceCode: "present", startTime: "10:00", endTime: "15:30",
        workContent: "軽作業", conditionCode: "good", moodCode: "stable", personWords: "", achievements: "",
        difficulties: "", staffSupport: "", nextNote: "", staffId: staff.id, expectedUpdatedAt: null,
      },
    });
    const filters = { month: null, recordDate: null, userId: null, attendanceCode: null };
    const [real_row] = await must_invoke(app, "list_support_records", { filters });
    const keys = Object.keys(real_row);

    // The harness's page leaves, so that only the benchmark's page runs the application.
    await app.page.goto("about:blank");
    browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
    const page = await (await browser.newContext({ viewport })).newPage();
    const page_errors = [];
    page.on("pageerror", (error) => page_errors.push(error.message));

    let reply_body = JSON.stringify({ ok: true, value: [real_row] });
    await page.route(
      (url) => url.pathname === "/invoke/list_support_records",
      (route) => route.fulfill({ status: 200, contentType: "application/json", body: reply_body }),
    );
    await page.addInitScript(install_probes);
    await page.goto(`${app.base_url}/index.html`, { waitUntil: "load" });
    await dismiss_setup_guide_for_good(page);
    await page.reload();
    await wait_for_text(page, ".operator-status strong", "職員A");
    await page.getByRole("button", { name: "記録一覧", exact: true }).click();
    await wait_for_title(page, "支援記録一覧");

    console.log(`record list drawing, Chromium ${browser.version()}, 960x720, ms: median (smallest)`);
    for (const count of SIZES) {
      reply_body = JSON.stringify({ ok: true, value: fake_record_rows(count, keys, today) });
      await time_first_draw(page, count);
      const first = [];
      for (let sample = 0; sample < FIRST_DRAW_SAMPLES; sample += 1) {
        const timing = await time_first_draw(page, count);
        if (timing.rows !== count) throw new Error(`drew ${timing.rows} rows, expected ${count}`);
        first.push(timing);
      }
      const redraw = [];
      for (let sample = 0; sample < REDRAW_SAMPLES; sample += 1) {
        redraw.push(await time_click_draw(page, "[data-record-archive]"));
        redraw.push(await time_click_draw(page, '.modal [data-action="close-dialog"]'));
      }
      report(`${count} rows, first draw`, first);
      report(`${count} rows, redraw`, redraw);
    }
    if (page_errors.length > 0) throw new Error(page_errors.join("\n"));
  } finally {
    if (browser) await browser.close();
    await app.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
