// Timing of the legacy driver's simulation under Wine: the interval between
// the force reports of a playing periodic effect (against the 8 ms period),
// and the cost of one synthesis tick with 64 playing effects. Prints figures;
// asserts nothing.
#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"
#include "legacy_driver/simulation/CWheelSimThread.hpp"
#include "legacy_driver/simulation/ISimClock.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using ffbtest::legacy::EffectBuilder;
using ffbtest::legacy::SimulatedLegacyDevice;

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

void ReportInterval() {
    SimulatedLegacyDevice sim(DeviceModels::Zephal.productId);
    CVZephalWheelDevice wheel;
    if (wheel.Init(0) != S_OK) {
        std::printf("report interval: the simulated wheel did not open\n");
        return;
    }
    DIPERIODIC sine{10000, 0, 0, 500000};
    EffectBuilder effect;
    effect.Polar(9000).TypeSpecific(sine);
    uint32_t handle = 0;
    wheel.DownloadEffect(3, &handle, effect.Get(), EffectBuilder::kAllParameters | DIEP_START);
    sim.Clear();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    wheel.Release();
    const auto reports = sim.Reports();
    const auto times = sim.Times();
    std::vector<double> intervals;
    double previous = -1;
    for (size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].size() < 2 || reports[i][1] != 0x11)
            continue;
        if (previous >= 0)
            intervals.push_back(times[i] - previous);
        previous = times[i];
    }
    std::printf(
        "report interval of a playing sine over 3 s: %zu reports, median %.2f ms, p99 %.2f ms "
        "(period 8 ms)\n",
        intervals.size() + 1, Percentile(intervals, 0.5), Percentile(intervals, 0.99));
}

class ManualClock : public ISimClock {
public:
    uint32_t Now() override { return now; }
    uint32_t now = 0;
};

// A wheel thread whose writes cost nothing, so that a tick is the synthesis
// alone.
class FreeWrites : public CWheelSimThread {
public:
    using CWheelSimThread::CWheelSimThread;
    int WriteReport(uint8_t*, uint32_t) override { return 1; }
};

void TickCost() {
    SimulatedLegacyDevice sim(DeviceModels::Zephal.productId);
    CVZephalWheelDevice wheel;
    wheel.GetInput()->Open(0);
    for (int i = 0; i < 64; ++i) {
        // Small magnitudes on spread phases and periods: the sum keeps changing,
        // so no tick idles.
        DIPERIODIC sine{150, 0, static_cast<DWORD>(i * 500), static_cast<DWORD>(40000 + i * 3000)};
        EffectBuilder effect;
        effect.Polar(9000).TypeSpecific(sine);
        uint32_t handle = 0;
        wheel.DownloadEffect(i % 7 == 0 ? 0 : 3, &handle, effect.Get(),
                             EffectBuilder::kAllParameters | DIEP_START);
    }
    FreeWrites thread(&wheel);
    ManualClock clock;
    thread.SetClock(&clock);
    std::vector<double> costs;
    for (int i = 0; i < 2000; ++i) {
        clock.now += 8;
        const auto start = std::chrono::steady_clock::now();
        thread.Tick();
        costs.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // A tick whose total did not change idles 8 ms by design; those are
    // counted apart.
    std::vector<double> busy;
    for (double c : costs)
        if (c < 4000)
            busy.push_back(c);
    std::printf("one synthesis tick with 64 playing effects: median %.1f us, p99 %.1f us "
                "(%zu of 2000 ticks; the other %zu idled 8 ms on an unchanged force)\n",
                Percentile(busy, 0.5), Percentile(busy, 0.99), busy.size(),
                costs.size() - busy.size());
}

} // namespace

int main() {
    LegacyModuleProcessAttach(GetModuleHandleW(nullptr));
    ReportInterval();
    TickCost();
    LegacyModuleProcessDetach();
    return 0;
}
