// Start-up steps that the window and the test host share (the allocator thresholds also
// serve the benchmark, so that it measures commands as the programs run them).
#pragma once

#include "commands/application.h"
#include "commands/instance_lock.h"

namespace tv {

// Fixes glibc's trim and mmap thresholds; call once, first thing in main. With glibc's
// start values the heap's top is handed back to the kernel after nearly every command
// (each connection allocates its page cache and schema and frees them at its close) and
// faulted in again by the next, which costs every command 1-4 ms until the first large
// block freed makes glibc raise the thresholds by itself. Fixed values give every command
// that settled state from the start.
void set_allocator_thresholds();

// Claims the application's data folder for this process before anything opens the
// database: takes the instance lock, pins the application's data folder to the folder it
// opened and to the descriptor that holds the lock (see DataFolderSource::pin_to), makes
// an install that earlier builds left open to other accounts the account's alone (see
// private_data_folder.h) and, once the lock is held, removes the leftovers of interrupted
// backups, restores and exports from the locked folder. The caller keeps the lock while
// it runs, and refuses to start when its state is HeldByAnother. A data folder that
// cannot be resolved, made or opened gives Unavailable: the program starts without the
// lock, and every command that needs the folder reports its own failure. Call before any
// command runs.
InstanceLock claim_data_folder(Application& app);

}  // namespace tv
