// What each cycle of the soak took, stage by stage, so that a run shows
// whether later cycles are slower than early ones: a list, queue or table
// that grows with every plug and unplug makes the last cycles slower than
// the first even when nothing is left behind. Printed, never judged: how
// long a cycle takes depends on the machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ffbtest::soak {

struct CycleTiming {
    // Plugging until the root announced the arrival.
    std::chrono::microseconds arrival{0};
    // Unplugging until the root announced the removal.
    std::chrono::microseconds removal{0};
    // The whole cycle, from making the wheel to letting go of the device.
    std::chrono::microseconds whole{0};
    // Operations the traffic issued from the unplug on: the longer the
    // removal takes, the more writes fail against a device that went.
    std::uint64_t issued_after_unplug = 0;
};

class CycleTimings {
public:
    void add(const CycleTiming& timing) { cycles_.push_back(timing); }
    std::size_t size() const { return cycles_.size(); }

    // Medians of each field over the first (or last) `count` cycles recorded.
    CycleTiming first_median(std::size_t count) const;
    CycleTiming last_median(std::size_t count) const;

    // "first N vs last N" medians, one line per stage; empty with no cycles.
    std::string text(std::size_t count) const;

private:
    CycleTiming median(std::size_t begin, std::size_t end) const;

    std::vector<CycleTiming> cycles_;
};

} // namespace ffbtest::soak
