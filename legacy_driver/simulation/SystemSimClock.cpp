/*
 * Supplies the driver's default tick clock: one shared SystemClock whose Now returns
 * SystemTimer::Now.
 */
#include "legacy_driver/simulation/ISimClock.hpp"

#include "legacy_driver/system/SystemTimer.hpp"

namespace {

class SystemClock final : public ISimClock {
public:
    uint32_t Now() override { return SystemTimer::Now(); }
};

} // namespace

ISimClock& SystemSimClock() {
    static SystemClock clock;
    return clock;
}
