#pragma once

#include <string>

namespace portix {

// Names the calling thread for debuggers (UTF-8). Does nothing where the
// platform has no such call.
void set_thread_name(const std::string& name);

} // namespace portix
