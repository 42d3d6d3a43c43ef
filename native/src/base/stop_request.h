// The process's one request to stop: asked for once the program has been told to end (a
// SIGTERM, the window closed), before it waits for the calls still in progress. Work
// that may wait long for someone else (a lease on a file the user chose, which its
// holder may never let go) looks at it while it waits and gives up, so that the process
// ends soon; work that is under way on its own goes on to its end. One flag for every
// thread, never cleared by the program itself.
#pragma once

namespace tv {

// Asks every wait that looks at the request to give up. Safe from any thread, and from a
// signal handler (a lock-free atomic store).
void request_stop();

// Whether a stop has been asked for.
bool stop_requested();

// Takes the request back: for tests, which ask for a stop and then go on in the same
// process.
void withdraw_stop_request();

}  // namespace tv
