// Plugs and unplugs a wheel again and again through the library's root
// object and the Windows HID bus over the simulated system, with traffic in
// flight from other threads (SoakLoad), and unplugs it at a random point of
// that traffic. Every random choice comes from the seed, so a run is
// repeated with the same seed (the threads' interleaving aside).
//
// It counts what a removal must never leave behind: operations still
// waiting, threads, open system handles and device objects. A cycle that
// outlives its limit is a hang: on_hang gets where it hung and must end the
// process.
#pragma once

#include "tests/soak/CycleTimings.hpp"
#include "tests/soak/SoakLoad.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace ffbtest::soak {

struct SoakOptions {
    int cycles = 1000;
    std::uint64_t seed = 1;
    // A cycle takes milliseconds; one that takes this long hangs.
    std::chrono::milliseconds cycle_limit{30000};
    // Progress and the final figures.
    std::ostream* out = nullptr;
    // Every this many cycles a progress line (0: none).
    int progress_every = 100;
    // Called on the watchdog's thread with where the cycle hung; must not return.
    std::function<void(const std::string& where)> on_hang;
    // Ends the run after the first cycle that failed it (an arrival or
    // removal that did not come or came late, a device, write or operation
    // left behind). A fault that fails one cycle fails many later ones too,
    // each only once its waits ran out: seconds a cycle, minutes a run.
    bool stop_at_first_failure = false;
};

struct SoakFigures {
    std::uint64_t seed = 0;
    int cycles_planned = 0;
    int cycles_done = 0;
    // An exception that escaped a cycle (what it said), empty when none.
    std::string failure;
    LoadCounts load;
    int surprise_unplugs = 0;
    int orderly_removals = 0;
    int silenced_cycles = 0;
    int delayed_cycles = 0;
    int held_write_cycles = 0;
    // Cycles whose arrival, removal or settling did not come.
    int missed_arrivals = 0;
    int missed_removals = 0;
    // The first cycle whose removal did not come (0: none), to repeat it.
    int first_missed_removal = 0;
    // Unplug to removal: the slowest of every cycle, and how many took longer
    // than a removal may (a stall, even when the removal came in the end).
    std::chrono::microseconds slowest_removal{0};
    int slow_removals = 0;
    int first_slow_removal = 0;
    // Device objects still alive after their removal was announced and the
    // soak let go of them.
    int devices_kept = 0;
    // Writes the system still held after the removal.
    int writes_left_held = 0;
    int threads_before = 0;
    int threads_after = 0;
    int handles_before = 0;
    int handles_after = 0;
    int handles_after_shutdown = 0;
    // How long each cycle's stages took (cycles 1 on; the first one makes
    // the workers that stay), to compare early cycles with late ones.
    CycleTimings timings;
    // Sizes that must stay flat however many cycles ran, taken after the
    // first cycle and after the last: write blocks resting in the bus's
    // cooldown, and pipes whose far end the simulated system still holds.
    std::size_t resting_blocks_before = 0;
    std::size_t resting_blocks_after = 0;
    int pipes_held_before = 0;
    int pipes_held_after = 0;

    // How long a removal may take on a busy machine.
    static constexpr std::chrono::seconds kRemovalLimit{1};

    void note_removal(int cycle, std::chrono::microseconds took);
    // A cycle so far failed the run.
    bool cycle_failed() const;
    bool ok() const;
    std::string text() const;
};

SoakFigures run_plug_soak(const SoakOptions& options);

// Where the running soak is, for a crash report (see SoakWatchdog::where).
std::string soak_where();

} // namespace ffbtest::soak
