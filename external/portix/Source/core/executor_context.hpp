#pragma once

#include "core/executor.hpp"
#include "core/future_fwd.hpp"

#include <set>

namespace portix {

// Thread-local executor context, kept up by job-queue workers and job bodies
// and read by the blocking checks of the futures.

// The thread must not wait for futures (workers of no_block queues, device
// read threads). Code that must block clears it for the wait and restores it.
extern thread_local bool must_not_block;

// Executors whose jobs this thread runs (a single-worker queue's worker);
// null on other threads. The set lives on the worker's stack: a thread_local
// with a destructor is destroyed after mingw has freed the thread's TLS block.
extern thread_local const std::set<executor>* thread_executors;

// The shared state that the job now running on this thread will complete;
// job bodies save, set and restore it.
extern thread_local future_shared_state_void* current_state;

} // namespace portix
