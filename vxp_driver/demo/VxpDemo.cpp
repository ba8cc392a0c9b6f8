// Plays a short scripted sequence (constant force, spring, sine, then a gain
// change) through the VXP driver's own code, over the library's root object,
// on the simulated wheel, and prints the 0x8123 frames the wheel received as
// a timeline and the force on the rim over time as a plot.
#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/end_to_end/DriverOnRoad.hpp"
#include "tests/vxp_driver/end_to_end/SimulatedWheel.hpp"
#include "tests/vxp_driver/end_to_end/UsbRoad.hpp"
#include "vxp_driver/com/VxpClassIds.hpp"
#include "vxp_driver/demo/WheelModel.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ffbtest::vxp::EffectDescription;
using Clock = std::chrono::steady_clock;

// The device id passed to every driver call; the road's path is announced under it.
constexpr DWORD kExternalId = 0;

// One frame of feature 0x8123 as the wheel received it, stamped in milliseconds since start.
struct Received {
    double ms;
    ffbtest::vxp::ForceFrame frame;
};

// A labelled start time, taken just before play downloads that phase's effect.
struct Phase {
    const char* what;
    double ms;
};

// Prints the module path from the InProcServer32 default value under HKLM. Prints "no" when the
// key cannot be opened or the value is not a string.
void print_registration() {
    const std::wstring clsid = Norv::clsid_to_wstring(CLSID_VxpForceFeedbackDriver);
    Norv::RegistryEntry key;
    const bool registered = key.open(
        HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\" + clsid + L"\\InProcServer32", KEY_READ);
    const Norv::RegistryValue path = registered ? key.read_value(L"") : Norv::RegistryValue{};
    std::printf("VXP effect driver %ls\n  registered in this prefix: %ls\n", clsid.c_str(),
                std::holds_alternative<std::wstring>(path) ? std::get<std::wstring>(path).c_str()
                                                           : L"no");
}

// Samples the model once per column at the column's middle time; for example column 0 of 72 is
// sampled at end_ms*0.5/72. Phase starts are marked by digits under the plot.
void plot(const vxpdemo::WheelModel& wheel, const std::vector<Phase>& phases, double end_ms) {
    constexpr int kColumns = 72;
    constexpr int kRows = 13;
    constexpr int kMiddle = kRows / 2;
    std::vector<std::string> grid(kRows, std::string(kColumns, ' '));
    for (int c = 0; c < kColumns; ++c) {
        grid[kMiddle][static_cast<std::size_t>(c)] = '-';
    }
    // A line through the samples: each column also fills the rows up to
    // the previous column's, so that fast changes stay readable.
    int previous = kMiddle;
    for (int c = 0; c < kColumns; ++c) {
        const double force = wheel.force(end_ms * (c + 0.5) / kColumns);
        // With kMiddle 6, force 0.5 gives row 6 - 3 = 3 and force -1 gives row 12; clamp keeps
        // larger forces on the grid.
        const int row =
            std::clamp(kMiddle - static_cast<int>(std::lround(force * kMiddle)), 0, kRows - 1);
        const int step = row < previous ? 1 : -1;
        for (int r = row; r != previous; r += step) {
            grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '*';
        }
        grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = '*';
        previous = row;
    }
    std::string marks(kColumns, ' ');
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // The column of a phase start: for example 500 ms of 1000 ms lands in column 36.
        const int c = static_cast<int>(phases[i].ms / end_ms * kColumns);
        marks[static_cast<std::size_t>(std::clamp(c, 0, kColumns - 1))] =
            static_cast<char>('1' + i);
    }
    std::printf("\nforce on the rim over time (right +1 top, 0 middle, left -1 bottom; %.0f ms "
                "across)\n",
                end_ms);
    for (int r = 0; r < kRows; ++r) {
        const char* label = r == 0 ? "+1" : r == kMiddle ? "0" : r == kRows - 1 ? "-1" : "";
        std::printf("%4s |%s|\n", label, grid[static_cast<std::size_t>(r)].c_str());
    }
    std::printf("     |%s|\n", marks.c_str());
    for (std::size_t i = 0; i < phases.size(); ++i) {
        std::printf("      %zu: %s\n", i + 1, phases[i].what);
    }
}

} // namespace

int main() {
    print_registration();

    ffbtest::vxp::UsbRoad road;
    auto wheel = std::make_shared<ffbtest::vxp::SimulatedWheel>();
    road.plug(wheel, false);
    const Clock::time_point start = Clock::now();
    // Phases and frames are both stamped with this clock, so the timeline and the plot can
    // interleave them.
    const auto now_ms = [start] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::mutex received_mutex; // guards received
    std::vector<Received> received;
    // Frames whose byte 2 equals this index belong to the force feature. The high nibble of byte 3
    // is the function, and the bytes from 4 on are its parameters.
    const std::uint8_t force_index = wheel->force->feature_index();
    // Records each force-feature frame before the wheel replies, and adds no frames of its own.
    road.transport()->set_before_reply([&](const ffbtest::Bytes& frame) {
        if (frame.size() >= 4 && frame[2] == force_index) {
            std::lock_guard lock(received_mutex);
            received.push_back(
                {now_ms(),
                 {static_cast<std::uint8_t>(frame[3] >> 4), {frame.begin() + 4, frame.end()}}});
        }
        return std::vector<ffbtest::Bytes>{};
    });

    std::vector<Phase> phases;
    {
        // The driver lives only in this block, so it is torn down before the recorded frames are
        // read.
        ffbtest::vxp::DriverOnRoad driver;
        driver.announce(kExternalId, ffbtest::vxp::UsbRoad::kPath);
        // If pairing never comes, the demo ends with exit code 1.
        if (!ffbtest::vxp::eventually([&] { return driver.paired(); })) {
            std::printf("the simulated wheel was not found\n");
            return 1;
        }
        IDirectInputEffectDriver& di = driver.driver();
        // Downloads with all parameters and DIEP_START so the effect plays at once. It then waits
        // ms, split into two halves around midway when one is given, stops and destroys the
        // effect, and pauses 80 ms so that phases stay apart.
        const auto play = [&](const char* what, DWORD effect_id, EffectDescription& effect, int ms,
                              const std::function<void()>& midway = {}) {
            // Stamped before the download, so the phase header prints ahead of the frames it
            // caused.
            phases.push_back({what, now_ms()});
            DWORD handle = 0;
            di.DownloadEffect(kExternalId, effect_id, &handle, effect.get(),
                              ffbtest::vxp::kAllParameters | DIEP_START);
            std::this_thread::sleep_for(std::chrono::milliseconds(midway ? ms / 2 : ms));
            if (midway) {
                midway();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms / 2));
            }
            di.StopEffect(kExternalId, handle);
            di.DestroyEffect(kExternalId, handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        };

        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EffectDescription push;
        // DirectInput levels run to 10000, so 6000 is 60 %.
        push.block(DICONSTANTFORCE{6000});
        play("constant force, 60 % to the right", ffbtest::vxp::EffectId::Constant, push, 400);

        EffectDescription centre;
        // Offset 0, both coefficients 8000, both saturations 10000 and a dead band of 500.
        centre.block(DICONDITION{0, 8000, 8000, 10000, 10000, 500});
        play("spring, coefficient 80 %, rim held a quarter turn right",
             ffbtest::vxp::EffectId::Spring, centre, 400);

        EffectDescription wave;
        // Magnitude 8000, no offset or phase, and a period of 250000 microseconds, which is 250
        // ms.
        wave.block(DIPERIODIC{8000, 0, 0, 250000});
        play("sine, 80 %, 250 ms period; halfway the game sets the gain to 40 %",
             ffbtest::vxp::EffectId::Sine, wave, 1000, [&] { di.SetGain(kExternalId, 4000); });
        driver.drain();
    }

    std::vector<Received> frames;
    {
        std::lock_guard lock(received_mutex);
        // Copied under the same lock that the hook takes.
        frames = received;
    }
    vxpdemo::WheelModel model;
    std::printf("\n%zu frames of feature 0x8123 received by the simulated wheel\n", frames.size());
    std::printf("  time ms  function and bytes\n");
    std::size_t phase = 0;
    for (const Received& r : frames) {
        // Prints each phase header once, before the first frame at or after that phase's start.
        while (phase < phases.size() && phases[phase].ms <= r.ms) {
            std::printf("  -- %s\n", phases[phase].what);
            ++phase;
        }
        // The model is fed in arrival order, so its history stays sorted by time for plot.
        const std::string what = model.take(r.ms, r.frame.function, r.frame.params);
        std::printf("  %7.1f  %s\n           = %s\n", r.ms, r.frame.text().c_str(), what.c_str());
    }
    // The plot runs to 100 ms past the last frame, or 1000 ms when no frame arrived.
    const double end_ms = frames.empty() ? 1000.0 : frames.back().ms + 100.0;
    plot(model, phases, end_ms);
    return 0;
}
