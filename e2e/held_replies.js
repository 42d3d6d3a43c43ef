// Steps of the page tests about replies that come late and drawings in place: holding
// the host's reply to a command back until the test lets it go, waiting until the page
// has nothing in flight and has drawn, composing as an input method does, marking a DOM node to ask later whether it is
// still the same node, a record list of any length answered in the browser, and a
// command answered with a failure.
import assert from "node:assert/strict";

// How long a test waits for a request to arrive or for the page to settle before it
// fails. It only keeps a broken page from holding the run; no test measures time.
const arrive_limit_ms = 15000;

// True for a request of the bridge to the command `command`.
function is_invoke_of(url, command) {
  return url.pathname === `/invoke/${command}`;
}

// Holds back the replies to `command`: each request goes to the host at once (so the
// back end does its work when the page asked), but its reply reaches the page only when
// the test releases it; with `failure` (the `{code, message}` object or a bare text) the
// host is not asked, and the reply released is that failure, as the back end answers a
// command that failed. Returns the holder:
//   count()           how many requests of the command arrived so far
//   arrived(n = 1)    resolves once n requests arrived
//   args(i)           the parsed argument object of request i
//   release(i)        lets reply i reach the page; resolves once it was handed over
//   release_all()     lets every reply held so far reach the page
//   stop()            lets everything go and holds nothing from then on (a test stops
//                     the holder before it calls the held command itself)
export async function hold_replies(page, command, { failure } = {}) {
  const held = [];
  let waiting = [];
  let holding = true;
  const failed = { status: 200, contentType: "application/json", body: JSON.stringify({ ok: false, error: failure }) };
  const handler = async (route) => {
    const answer = failure === undefined ? { response: await route.fetch() } : failed;
    if (!holding) {
      await route.fulfill(answer);
      return;
    }
    let let_go;
    const gate = new Promise((resolve) => {
      let_go = resolve;
    });
    const entry = { body: route.request().postData() ?? "{}", let_go, done: null };
    entry.done = gate.then(() => route.fulfill(answer));
    held.push(entry);
    for (const waiter of waiting) waiter();
    waiting = [];
    await entry.done;
  };
  const matcher = (url) => is_invoke_of(url, command);
  await page.route(matcher, handler);

  const holder = {
    count: () => held.length,
    async arrived(count = 1) {
      const deadline = Date.now() + arrive_limit_ms;
      while (held.length < count) {
        assert.ok(Date.now() < deadline, `${count} request(s) of ${command} never arrived (${held.length} did)`);
        await new Promise((resolve) => {
          waiting.push(resolve);
          setTimeout(resolve, 100);
        });
      }
    },
    args: (index) => JSON.parse(held[index].body),
    async release(index) {
      held[index].let_go();
      await held[index].done;
    },
    async release_all() {
      for (let index = 0; index < held.length; index += 1) await holder.release(index);
    },
    async stop() {
      if (!holding) return;
      holding = false;
      await holder.release_all();
      await page.unroute(matcher, handler);
    },
  };
  return holder;
}

// Counts the bridge requests in flight from now on; `settle` waits on it.
export function track_requests(page) {
  const in_flight = new Set();
  const is_invoke = (request) => new URL(request.url()).pathname.startsWith("/invoke/");
  page.on("request", (request) => {
    if (is_invoke(request)) in_flight.add(request);
  });
  const done = (request) => in_flight.delete(request);
  page.on("requestfinished", done);
  page.on("requestfailed", done);
  return { in_flight: () => in_flight.size };
}

// The script that every page of the tests runs before its own (harness.js adds it):
// it counts, inside the page, the bridge calls whose reply the page has not yet handled.
// A call counts from its fetch until a task after its answer's text was read, so the
// bridge and the page's flow have run on the reply by then, and the reads the flow sends
// next have started and count themselves. The browser's own request events cannot tell
// this: a request the host finished may not yet have reached the page's script.
export const COUNT_BRIDGE_CALLS = `(() => {
  const real_fetch = window.fetch.bind(window);
  window.__bridge_calls_pending = 0;
  window.fetch = (input, init) => {
    const url = new URL(typeof input === "string" ? input : input.url, location.href);
    if (!url.pathname.startsWith("/invoke/")) return real_fetch(input, init);
    window.__bridge_calls_pending += 1;
    let counted = true;
    const done = () => {
      if (!counted) return;
      counted = false;
      setTimeout(() => { window.__bridge_calls_pending -= 1; }, 0);
    };
    return real_fetch(input, init).then(
      (response) => {
        const text = response.text.bind(response);
        response.text = () => text().finally(done);
        return response;
      },
      (error) => {
        done();
        throw error;
      },
    );
  };
})();`;

// Waits until the page has let two animation frames pass with no bridge call waiting for
// its reply or for the page to handle it (as counted inside the page, COUNT_BRIDGE_CALLS,
// and by `tracker`), so that every reply handed over has been handled and drawn, and
// what its flow sent next has been answered too. Requests that a test holds back count
// as in flight: release them first.
export async function settle(page, tracker) {
  const deadline = Date.now() + arrive_limit_ms;
  for (;;) {
    const pending = await page.evaluate(
      () =>
        new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => resolve(window.__bridge_calls_pending ?? 0), 0))),
        ),
    );
    if (pending === 0 && tracker.in_flight() === 0) return;
    assert.ok(
      Date.now() < deadline,
      `the page still waits for ${Math.max(pending, tracker.in_flight())} bridge request(s)`,
    );
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Starts an input-method composition of `text` in the focused field, as a Japanese
// input method does before the user confirms the conversion.
export async function compose(cdp, text) {
  await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
}

// Confirms the running composition with `text`.
export async function confirm_composition(cdp, text) {
  await cdp.send("Input.insertText", { text });
}

// Waits two animation frames in the page, so that a drawing requested now is done.
export async function next_frames(page) {
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve()))),
  );
}

// The window's scroll position once it has held for a few frames (a wheel notch, a
// PageDown or a key behind a dialog may scroll smoothly).
export function resting_scroll(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = window.scrollY;
        let still = 0;
        const tick = () => {
          if (window.scrollY === last) still += 1;
          else [last, still] = [window.scrollY, 0];
          if (still >= 6) resolve(last);
          else requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
  );
}

// Remembers the first element matching `selector` under the name `name`, inside the page.
export async function mark_node(page, selector, name) {
  const found = await page.evaluate(
    ([css, key]) => {
      const element = document.querySelector(css);
      (window.__marked_nodes ??= {})[key] = element;
      return element !== null;
    },
    [selector, name],
  );
  assert.ok(found, `nothing matches ${selector}`);
}

// True when the first element matching `selector` is the very node marked as `name`.
export function is_marked_node(page, selector, name) {
  return page.evaluate(
    ([css, key]) => document.querySelector(css) === window.__marked_nodes?.[key],
    [selector, name],
  );
}

// `count` rows of the record list as the back end lists them, newest first, in the
// month of `today` (YYYY-MM-DD), with the keys in the order of `keys`, those of a row
// the back end returned.
export function fake_record_rows(count, keys, today) {
  const month = today.slice(0, 7);
  const attendance = ["出席", "欠席", "遅刻", "早退", "在宅"];
  const condition = ["良好", "普通", "やや不調", "不調"];
  const mood = ["安定", "普通", "不安", "落ち込み", "興奮", "その他"];
  const rows = [];
  for (let index = 0; index < count; index += 1) {
    const user = (index % 40) + 1;
    const values = {
      id: count - index,
      recordDate: `${month}-${String(28 - (index % 28)).padStart(2, "0")}`,
      userCode: `U-${String(user).padStart(4, "0")}`,
      userDisplayName: `利用者${user}`,
      attendanceLabel: attendance[index % attendance.length],
      startTime: index % 7 === 0 ? "" : "10:00",
      endTime: index % 7 === 0 ? "" : "15:30",
      conditionLabel: condition[index % condition.length],
      moodLabel: mood[index % mood.length],
      staffNameSnapshot: `職員${"ABC"[index % 3]}`,
      updatedAt: `${month}-01 09:00:00.${String(index % 1000).padStart(3, "0")}`,
    };
    rows.push(Object.fromEntries(keys.map((key) => [key, values[key]])));
  }
  return rows;
}

// Answers every `command` the page sends from now on in the browser with the host's
// reply envelope that `envelope()` returns at the time of each call; the host is not
// asked. Resolves with a function that stops answering (the host answers again).
async function answer_in_browser(page, command, envelope) {
  const matcher = (url) => is_invoke_of(url, command);
  const handler = (route) =>
    route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(envelope()) });
  await page.route(matcher, handler);
  return () => page.unroute(matcher, handler);
}

// Answers the page's `list_support_records` in the browser with what `rows()` returns at
// the time of each call. Resolves with a function that stops answering.
export function answer_record_list(page, rows) {
  return answer_in_browser(page, "list_support_records", () => ({ ok: true, value: rows() }));
}

// Answers every `command` the page sends from now on with the failure `error` (the
// `{code, message}` object or a bare text), as the back end answers a failed command.
// Resolves with a function that stops failing it.
export function fail_replies(page, command, error) {
  return answer_in_browser(page, command, () => ({ ok: false, error }));
}

// Loses every reply to `command` the page sends from now on, as a connection that breaks
// mid-call does: what reaches the page is no reply at all, and the call fails with the
// bridge's own failure of the transport, which cannot say whether the back end did the
// work. With `reached` each request reaches the host first, which does it; without, the
// host never sees it. Resolves with a function that stops losing them.
export async function lose_replies(page, command, { reached = false } = {}) {
  const matcher = (url) => is_invoke_of(url, command);
  const handler = async (route) => {
    if (reached) await route.fetch();
    await route.fulfill({ status: 200, contentType: "text/plain", body: "" });
  };
  await page.route(matcher, handler);
  return () => page.unroute(matcher, handler);
}
