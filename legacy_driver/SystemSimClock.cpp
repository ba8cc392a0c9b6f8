/*
 * Supplies one process-wide ISimClock whose Now is the millisecond count that timeGetTime returns.
 */
#include "legacy_driver/ISimClock.hpp"

#include <windows.h>

#include <mmsystem.h>

namespace {

class SystemClock final : public ISimClock {
public:
    uint32_t Now() override { return timeGetTime(); }
};

} // namespace

ISimClock& SystemSimClock() {
    static SystemClock clock;
    return clock;
}
