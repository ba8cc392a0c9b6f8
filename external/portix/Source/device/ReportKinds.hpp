#pragma once

#include <map>
#include <mutex>

namespace portix {

// What the protocol probe learnt of each report kind of the transport: the
// protocol kind it carries and how many parameter bytes fit in one report.
// Report routing reads it on the read thread.
class ReportKinds {
public:
    void record(int report_kind, int protocol, int capacity);
    // 0 for a report kind the probe did not record.
    int protocol(int report_kind) const;
    int capacity(int report_kind) const;

private:
    mutable std::mutex kinds_mutex_; // guards both maps
    std::map<int, int> protocol_;
    std::map<int, int> capacity_;
};

} // namespace portix
