/*
 * Per-thread definitions, each starting cleared: blocking allowed, no executors, no state.
 */
#include "core/executor_context.hpp"

namespace portix {

thread_local bool must_not_block = false;
thread_local const std::set<executor>* thread_executors = nullptr;
thread_local future_shared_state_void* current_state = nullptr;

} // namespace portix
