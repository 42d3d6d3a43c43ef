// The start-up thread of the application context (see context_thread.h). A plain
// pthread is used because std::thread cannot choose its stack size.
#include "shell/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tv {

namespace {

// What the thread hands back: the record, or nothing when building it failed.
struct ContextJob {
  std::optional<ApplicationContext> context;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = generate_application_context(embedded_assets());
  } catch (...) {
    job->context.reset();  // reported by the waiting thread
  }
  return nullptr;
}

[[noreturn]] void abort_thread_creation(int error) {
  std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(error),
               error);
  std::abort();
}

}  // namespace

ApplicationContext build_context_on_start_thread() {
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) abort_thread_creation(rc);
  if (int rc = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes); rc != 0) {
    abort_thread_creation(rc);
  }
  ContextJob job;
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) abort_thread_creation(rc);
  pthread_join(thread, nullptr);

  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace tv
