// The process's one request to stop (see stop_request.h).
#include "base/stop_request.h"

#include <atomic>

namespace tv {
namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void request_stop() { requested.store(true); }

bool stop_requested() { return requested.load(); }

void withdraw_stop_request() { requested.store(false); }

}  // namespace tv
