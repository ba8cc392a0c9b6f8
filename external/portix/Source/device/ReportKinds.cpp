/*
 * Two maps keyed by report kind are filled together by record under one mutex; a later record for
 * the same kind overwrites both values, and lookups of an unrecorded kind give 0.
 */
#include "device/ReportKinds.hpp"

namespace portix {

void ReportKinds::record(int report_kind, int protocol, int capacity) {
    std::lock_guard lock(kinds_mutex_);
    protocol_[report_kind] = protocol;
    capacity_[report_kind] = capacity;
}

int ReportKinds::protocol(int report_kind) const {
    std::lock_guard lock(kinds_mutex_);
    const auto it = protocol_.find(report_kind);
    return it == protocol_.end() ? 0 : it->second;
}

int ReportKinds::capacity(int report_kind) const {
    std::lock_guard lock(kinds_mutex_);
    const auto it = capacity_.find(report_kind);
    return it == capacity_.end() ? 0 : it->second;
}

} // namespace portix
