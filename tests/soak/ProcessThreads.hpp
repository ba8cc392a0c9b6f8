// How many threads the process has now, from a Toolhelp snapshot (which Wine
// also answers).
#pragma once

namespace ffbtest::soak {

// -1 when no snapshot could be taken.
int process_thread_count();

} // namespace ffbtest::soak
