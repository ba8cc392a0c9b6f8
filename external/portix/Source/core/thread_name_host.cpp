#include "core/thread_name.hpp"

#include <pthread.h>

namespace portix {

void set_thread_name(const std::string& name) {
    // Linux keeps at most 15 bytes of a thread name.
    const std::string shortened = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortened.c_str());
}

} // namespace portix
