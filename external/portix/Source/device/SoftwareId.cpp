/*
 * Tracks the software id in use and picks a replacement, the least recently seen id from 1 to 15,
 * after a conflict.
 */
#include "device/SoftwareId.hpp"

namespace portix {

void SoftwareId::note_use(int software_id) {
    std::lock_guard lock(usage_mutex_);
    usage_stamps_[std::size_t(software_id & 0x0F)] = ++usage_counter_;
}

int SoftwareId::choose() {
    if (conflict_.load()) {
        std::lock_guard lock(usage_mutex_);
        int best = 1;
        std::uint32_t lowest = usage_counter_;
        for (int id = 1; id <= 15; ++id) {
            // Using <= lets a later id win ties, so with no stamps at all id 15 is picked.
            if (usage_stamps_[std::size_t(id)] <= lowest) {
                best = id;
                lowest = usage_stamps_[std::size_t(id)];
            }
        }
        current_.store(best);
        conflict_.store(false);
    }
    return current_.load();
}

} // namespace portix
