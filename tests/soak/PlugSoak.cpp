/*
 * Drives the plug soak. A Soak object owns a simulated Win32 system, a bus factory that hands that
 * system to the library, a Tender that serves each newly opened wheel pipe, and a watchdog that
 * ends the process when a cycle stalls. run_cycles starts the root and runs one warm-up cycle. It
 * takes the thread, handle, pipe and cooldown counts, runs the numbered cycles, then takes the
 * counts again before shutting the root down. Each cycle draws a CyclePlan from its own seed,
 * injects the plan's fault, plugs the wheel, runs SoakLoad traffic until the unplug point, removes
 * the wheel and records in SoakFigures what the removal left behind.
 */
#include "tests/soak/PlugSoak.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/CPortix.hpp"
#include "Windows/manager/DeviceManager.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/immediate_executor.hpp"
#include "core/safe_executor.hpp"
#include "tests/common/SystemBusSeam.hpp"
#include "tests/sim/SimWheelForceFeedback.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/soak/ArrivalCounter.hpp"
#include "tests/soak/ProcessThreads.hpp"
#include "tests/soak/SoakWatchdog.hpp"
#include "tests/winsim/FakeHidCollection.hpp"
#include "tests/winsim/FakeHidEndpoint.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iomanip>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace ffbtest::soak {
namespace {

using windows::FakeHidCollection;
using windows::FakeWin32System;

// A wheel with long reports only: one collection carries the whole device.
constexpr std::uint16_t kVendor = 0x2E4B;
constexpr std::uint16_t kProduct = 0x1A20;
const std::wstring kWheelPath = L"\\\\?\\HID#VID_2E4B&PID_1A20#Sim#{50a4c1e0}";
// Long enough that a request only ends by its answer or by the removal.
constexpr int kResponseTimeoutMs = 120000;
// How long the soak waits for what should come at once (an arrival, a
// removal, the last outcomes, threads ending); a cycle's own limit is the
// watchdog's.
constexpr auto kPatience = std::chrono::seconds(10);
// Early and late cycles are compared over this many cycles each.
constexpr std::size_t kCompared = 100;

// Published by the Soak constructor and cleared by its destructor. It is atomic because soak_where
// reads it from crash handlers, which may run on any thread while the soak runs.
std::atomic<SoakWatchdog*> running_watchdog{nullptr};

// Polls the condition every millisecond and returns true as soon as it holds, or false once the
// limit has passed with it still false. Callers that only wait for things to settle ignore the
// result and record whatever value they read afterwards.
bool eventually(const std::function<bool()>& condition,
                std::chrono::steady_clock::duration limit = kPatience) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Serves every pipe the library opens on the wheel's path with the wheel
// plugged now (the library may open it more than once).
class Tender {
public:
    // The thread starts last, because thread_ is declared last: system_ and every field tend reads
    // already exist when it runs.
    explicit Tender(std::shared_ptr<FakeWin32System> system)
        : system_(std::move(system)), thread_([this] { tend(); }) {}
    Tender(const Tender&) = delete;
    Tender& operator=(const Tender&) = delete;
    // Sets stop_ under the mutex so tend's wait predicate sees it, wakes the thread, and joins it
    // before the fields it reads are destroyed.
    ~Tender() {
        {
            std::lock_guard lock(tender_mutex_);
            stop_ = true;
        }
        stop_signal_.notify_all();
        thread_.join();
    }
    // Called with the cycle's wheel before plugging, so the new pipe is served with that wheel.
    // Called with null after the cycle, so no later pipe gets a wheel the soak let go.
    void set_wheel(std::shared_ptr<SimulatedVxpDevice> wheel) {
        std::lock_guard lock(tender_mutex_);
        wheel_ = std::move(wheel);
    }

private:
    // Wakes every 500 microseconds. Any endpoint object on the path that differs from the last one
    // served gets the current wheel. served_ keeps the same pipe from being served twice, and an
    // absent wheel skips the check entirely.
    void tend() {
        std::unique_lock lock(tender_mutex_);
        while (
            !stop_signal_.wait_for(lock, std::chrono::microseconds(500), [&] { return stop_; })) {
            if (!wheel_) {
                continue;
            }
            const auto endpoint = system_->endpoint(kWheelPath);
            if (endpoint && endpoint != served_) {
                endpoint->serve(wheel_);
                served_ = endpoint;
            }
        }
    }

    const std::shared_ptr<FakeWin32System> system_;
    std::mutex tender_mutex_; // guards the fields below
    std::condition_variable stop_signal_;
    std::shared_ptr<SimulatedVxpDevice> wheel_;
    std::shared_ptr<windows::FakeHidEndpoint> served_;
    bool stop_ = false;
    std::thread thread_; // last: started when everything else is made
};

// What one cycle does, drawn from its seed.
struct CyclePlan {
    bool orderly = false;
    enum class Fault { None, Silence, Delay, HeldWrite } fault = Fault::None;
    int fault_times = 0;
    std::chrono::milliseconds fault_delay{0};
    // Unplugs once this many operations settled, or after `unplug_by`.
    std::uint64_t unplug_after = 0;
    std::chrono::microseconds unplug_by{0};
    std::uint64_t load_seed = 0;

    // The fields are drawn in a fixed order from one mt19937_64, so adding or reordering a draw
    // changes every plan of every seed.
    explicit CyclePlan(std::uint64_t seed) {
        std::mt19937_64 random(seed);
        // On average one cycle in four removes the wheel in order rather than by surprise.
        orderly = random() % 4 == 0;
        // The four faults are equally likely. The cast relies on None, Silence, Delay and
        // HeldWrite being the values 0 to 3 in that order.
        fault = static_cast<Fault>(random() % 4);
        // Ranges: 1 to 3 fault repeats, a 1 to 20 ms delay, and an unplug after 0 to 59 settled
        // operations or within just under 300 ms, whichever comes first.
        fault_times = 1 + static_cast<int>(random() % 3);
        fault_delay = std::chrono::milliseconds(1 + random() % 20);
        unplug_after = random() % 60;
        unplug_by = std::chrono::microseconds(random() % 300000);
        load_seed = random();
    }
};

// Each cycle's seed comes only from the run seed and the cycle number, so the same cycle of a run
// always draws the same plan. Using cycle + 1 keeps cycle 0 from adding nothing to the seed.
std::uint64_t cycle_seed(std::uint64_t seed, int cycle) {
    // splitmix64 of the pair: neighbouring cycles draw unrelated plans.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(cycle + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Soak {
public:
    // The wheel's collection is registered absent, so the first plug is what makes it appear.
    // watchdog_ is the last member, so its callback into hung can only fire once figures_ and
    // options_ exist.
    explicit Soak(const SoakOptions& options)
        : options_(options),
          watchdog_(options.cycle_limit, [this](const std::string& where) { hung(where); }) {
        figures_.seed = options.seed;
        figures_.cycles_planned = options.cycles;
        auto wheel = FakeHidCollection::vxp(kWheelPath, kVendor, kProduct);
        wheel.present = false;
        system_->add(wheel);
        running_watchdog.store(&watchdog_);
    }
    // Cleared before the members are destroyed, so soak_where never reads a destroyed watchdog.
    ~Soak() { running_watchdog.store(nullptr); }

    // Any exception out of the cycles ends the run and is recorded with the stage the watchdog
    // last heard, e.g. "waiting for the removal: ...". The figures gathered so far are returned
    // either way.
    SoakFigures run() {
        try {
            run_cycles();
        } catch (const std::exception& e) {
            figures_.failure = watchdog_.where() + ": " + e.what();
        } catch (...) {
            figures_.failure = watchdog_.where() + ": unknown exception";
        }
        return figures_;
    }

private:
    // The root and the counter are locals. They are destroyed at the end of this call, or during
    // unwinding on an exception, before the Soak's system and bus factory.
    void run_cycles() {
        portix::CPortix root;
        ArrivalCounter counter;
        // Arrivals and removals are announced through the root's Producer base. The counter is
        // subscribed over the immediate executor, so announcements are counted on the thread that
        // makes them.
        auto& arrivals =
            static_cast<portix::Producer<portix::IIDeviceManager::ArrivalRemoval>&>(root);
        // Setup counts as cycle 0 for the watchdog, so a hang while starting the root is reported
        // under cycle 0.
        watchdog_.begin_cycle(0);
        watchdog_.stage("starting the root");
        if (!root.config_set(portix::ConfigItem::UsbDevices, true)) {
            throw std::runtime_error("the root did not take the USB option");
        }
        arrivals.subscribe(&counter, portix::safe_executor(portix::immediate_executor()));
        root.devices();

        // The first cycle makes the workers that stay (queues, the window
        // thread, the tender's): the counts before are taken after it.
        cycle(0, counter);
        // The warm-up cycle's timing is dropped. The counts taken here, once its device is gone,
        // are the baseline that ok() holds the final counts to.
        watchdog_.stage("counting threads and handles before");
        eventually([&] { return counter.alive() == 0; });
        figures_.threads_before = process_thread_count();
        figures_.handles_before = system_->handles_open();
        figures_.resting_blocks_before = resting_blocks();
        figures_.pipes_held_before = system_->pipes_held();
        // Stops early only with stop_at_first_failure and once some cycle failed; cycles_done then
        // tells how far the run got.
        for (int c = 1; c <= options_.cycles && !stopped(); ++c) {
            figures_.timings.add(cycle(c, counter));
            figures_.cycles_done = c;
            // A progress_every of 0 turns progress lines off. With 100, cycle 300 prints the
            // medians over cycles 201 to 300.
            if (options_.out && options_.progress_every > 0 && c % options_.progress_every == 0) {
                const auto total = figures_.load.total();
                const auto recent =
                    figures_.timings.last_median(static_cast<std::size_t>(options_.progress_every));
                *options_.out << "cycle " << c << ": operations issued " << total.issued
                              << ", left waiting " << total.waiting() << ", threads "
                              << process_thread_count() << ", handles " << system_->handles_open()
                              << ", pipes held " << system_->pipes_held()
                              << ", resting write blocks " << resting_blocks()
                              << "; median of these cycles: unplug to removal "
                              << recent.removal.count() << " us, cycle " << recent.whole.count()
                              << " us" << std::endl;
            }
        }
        // A cycle number past the last one gives the closing counts their own watchdog limit and a
        // distinct number in a hang report.
        watchdog_.begin_cycle(options_.cycles + 1);
        watchdog_.stage("counting threads and handles after");
        eventually([&] { return counter.alive() == 0; });
        // The last cycle's threads and handles may take a moment to end. Each wait gives them
        // kPatience, and whatever is then read is recorded.
        eventually([&] { return process_thread_count() <= figures_.threads_before; });
        figures_.threads_after = process_thread_count();
        eventually([&] { return system_->handles_open() <= figures_.handles_before; });
        figures_.handles_after = system_->handles_open();
        figures_.resting_blocks_after = resting_blocks();
        figures_.pipes_held_after = system_->pipes_held();

        watchdog_.stage("shutting the root down");
        // Unsubscribes first. After the shutdown every handle of the simulated system must be
        // closed, which ok() checks as handles_after_shutdown == 0.
        arrivals.unsubscribe(&counter);
        root.stop_and_shutdown();
        eventually([&] { return system_->handles_open() == 0; });
        figures_.handles_after_shutdown = system_->handles_open();
        watchdog_.stage("done");
    }

    // Reads the cumulative figures, so it reflects every cycle so far, not just the last one.
    bool stopped() const { return options_.stop_at_first_failure && figures_.cycle_failed(); }

    // Blocks resting in the bus's write cooldown; 0 before the bus is made.
    std::size_t resting_blocks() {
        // Locked because the bus factory writes bus_ when the library makes its bus. bus_ is weak,
        // so once the bus is gone lock() yields null and this returns 0.
        std::lock_guard lock(bus_mutex_);
        const auto bus = bus_.lock();
        return bus ? bus->cooldown_state()->resting_count() : 0;
    }

    // Returns the stage timings of cycle c. Every counter it bumps goes straight into figures_,
    // including during cycle 0.
    CycleTiming cycle(int c, ArrivalCounter& counter) {
        using Clock = std::chrono::steady_clock;
        const auto since = [](Clock::time_point from) {
            return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from);
        };
        const auto started = Clock::now();
        CycleTiming timing;
        // The plan depends only on the run seed and c, so cycle c gets the same plan whenever the
        // same seed is repeated.
        const CyclePlan plan(cycle_seed(options_.seed, c));
        watchdog_.begin_cycle(c);
        auto wheel = std::make_shared<SimulatedVxpDevice>();
        // force is kept only for its feature index, which tells SoakLoad where its force writes
        // go.
        const auto force = install_wheel_force_feedback(*wheel);
        // Faults are set up before the plug so that they hit the first traffic. Held writes are
        // released again after the removal with hold_writes(0).
        switch (plan.fault) {
        case CyclePlan::Fault::None:
            break;
        case CyclePlan::Fault::Silence:
            wheel->inject_silence(plan.fault_times);
            ++figures_.silenced_cycles;
            break;
        case CyclePlan::Fault::Delay:
            wheel->inject_delay(plan.fault_delay, plan.fault_times);
            ++figures_.delayed_cycles;
            break;
        case CyclePlan::Fault::HeldWrite:
            system_->hold_writes(plan.fault_times);
            ++figures_.held_write_cycles;
            break;
        }
        // The wheel goes to the tender before the plug, so the pipe opened on arrival is served at
        // once.
        tender_.set_wheel(wheel);

        watchdog_.stage("plugging");
        // Arrivals and removals are compared against snapshots taken just before, because the
        // counter runs across the whole soak.
        const int arrivals = counter.arrivals();
        const auto plugged = Clock::now();
        system_->plug(kWheelPath);
        watchdog_.stage("waiting for the arrival");
        // A missed arrival ends the cycle early with only whole set. The unplug and the cleared
        // tender leave the system in the state the next cycle expects.
        if (!eventually([&] { return counter.arrivals() > arrivals; })) {
            ++figures_.missed_arrivals;
            system_->unplug(kWheelPath);
            tender_.set_wheel(nullptr);
            timing.whole = since(started);
            return timing;
        }
        timing.arrival = since(plugged);
        // Empty when the device went before the soak took it: no traffic then.
        auto device = counter.latest();

        // With no device there is no load: the wheel is removed without any traffic.
        std::unique_ptr<SoakLoad> load;
        if (device) {
            device->set_response_timeout(kResponseTimeoutMs);
            load = std::make_unique<SoakLoad>(device, force->feature_index(),
                                              static_cast<std::uint8_t>(device->software_id()),
                                              plan.load_seed);
            watchdog_.stage("starting the traffic");
            load->start();
            watchdog_.stage("traffic before the unplug");
            const auto by = std::chrono::steady_clock::now() + plan.unplug_by;
            // Unplugs after unplug_after settled operations or once unplug_by passes, whichever is
            // first. With unplug_after 0 it unplugs at once; with 40 and unplug_by 5 ms, it
            // unplugs at 5 ms if only 12 operations had settled by then.
            while (load->settled() < plan.unplug_after && std::chrono::steady_clock::now() < by) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }

        const int removals = counter.removals();
        // The issued count just before the unplug; subtracting it from the final count gives
        // issued_after_unplug.
        const std::uint64_t issued_before_unplug = load ? load->counts().total().issued : 0;
        const auto unplugged = Clock::now();
        if (plan.orderly) {
            watchdog_.stage("removing in order");
            system_->remove_orderly(kWheelPath);
            ++figures_.orderly_removals;
        } else {
            watchdog_.stage("unplugging");
            system_->unplug(kWheelPath);
            ++figures_.surprise_unplugs;
        }
        watchdog_.stage("waiting for the removal");
        // A missed removal is counted, but the cycle goes on. Its removal time then reads about
        // kPatience, which note_removal also counts as slow.
        if (!eventually([&] { return counter.removals() > removals; })) {
            ++figures_.missed_removals;
            if (figures_.first_missed_removal == 0) {
                figures_.first_missed_removal = c;
            }
        }
        timing.removal = since(unplugged);
        figures_.note_removal(c, timing.removal);
        // Releases any writes still held by a HeldWrite fault once the removal is in, so they are
        // not carried into the next cycle.
        system_->hold_writes(0);

        if (load) {
            // stop joins the load's threads before the wait, so nothing new is issued while
            // outcomes are awaited. wait_settled's result is not checked, because anything still
            // waiting shows up in the counts.
            watchdog_.stage("stopping the traffic (joining its threads)");
            load->stop();
            watchdog_.stage("waiting for the last outcomes");
            load->wait_settled(kPatience);
            const auto counts = load->counts();
            timing.issued_after_unplug = counts.total().issued - issued_before_unplug;
            figures_.load += counts;
            load.reset();
        }
        watchdog_.stage("letting go of the device");
        // Whatever the system still holds after hold_writes(0) counts as left behind.
        figures_.writes_left_held += system_->held_writes();
        // The soak's own reference is dropped before the wait, so a device still alive after it is
        // held somewhere else.
        device.reset();
        tender_.set_wheel(nullptr);
        // Devices still alive after kPatience are added to devices_kept, which fails the run.
        if (!eventually([&] { return counter.alive() == 0; })) {
            figures_.devices_kept += counter.alive();
        }
        timing.whole = since(started);
        return timing;
    }

    // Runs on the watchdog's thread while a cycle is stuck. It prints the figures so far, then
    // calls on_hang. If on_hang returns, std::_Exit ends the process with code 2 without running
    // destructors or atexit handlers.
    void hung(const std::string& where) {
        if (options_.out) {
            *options_.out << "HANG in " << where << " (seed " << options_.seed
                          << "); figures so far:\n"
                          << figures_.text() << std::flush;
        }
        if (options_.on_hang) {
            options_.on_hang(where);
        }
        std::_Exit(2);
    }

    const SoakOptions options_;
    SoakFigures figures_;
    // Declared before the bus factory and the tender, which both capture it; declaration order is
    // construction order.
    const std::shared_ptr<FakeWin32System> system_ = std::make_shared<FakeWin32System>();
    std::mutex bus_mutex_; // guards bus_
    std::weak_ptr<portix::Win32Bus> bus_;
    // Called by the library when it makes its system bus. It gives the bus this soak's simulated
    // system and keeps a weak reference for resting_blocks.
    SystemBusScope scope_{[this](const std::shared_ptr<portix::DeviceManager>& manager) {
        portix::Win32Bus::Options bus_options;
        bus_options.make_system = [system = system_] { return system; };
        auto bus = portix::Win32Bus::create(manager->device_host(), manager->config_items(),
                                            portix::with_standard_buses(std::move(bus_options)));
        std::lock_guard lock(bus_mutex_);
        bus_ = bus;
        return bus;
    }};
    Tender tender_{system_};
    SoakWatchdog watchdog_;
};

} // namespace

// Keeps the slowest removal and counts removals over kRemovalLimit. The test is strictly greater:
// with the 1 s limit, 1200000 us is slow and 1000000 us is not.
void SoakFigures::note_removal(int cycle, std::chrono::microseconds took) {
    slowest_removal = std::max(slowest_removal, took);
    if (took > kRemovalLimit) {
        ++slow_removals;
        if (first_slow_removal == 0) {
            first_slow_removal = cycle;
        }
    }
}

// True once any cycle so far left something behind or missed a deadline. Every count is
// cumulative, so once this is true it stays true.
bool SoakFigures::cycle_failed() const {
    return load.total().waiting() != 0 || missed_arrivals != 0 || missed_removals != 0 ||
           slow_removals != 0 || devices_kept != 0 || writes_left_held != 0;
}

// threads_before > 0 rejects a run whose thread count could not be taken (-1). Leftovers are
// judged against the counts taken after the warm-up cycle, and no handle may remain open after the
// shutdown.
bool SoakFigures::ok() const {
    return failure.empty() && cycles_done == cycles_planned && !cycle_failed() &&
           threads_before > 0 && threads_after <= threads_before &&
           handles_after <= handles_before && handles_after_shutdown == 0;
}

// slowest_removal is shown in milliseconds to one decimal: 1534 us prints as 1.5 ms.
std::string SoakFigures::text() const {
    std::ostringstream out;
    const auto total = load.total();
    out << "seed " << seed << ": cycles " << cycles_done << " of " << cycles_planned << "\n"
        << "unplugs: surprise " << surprise_unplugs << ", orderly " << orderly_removals
        << "; wheel silent " << silenced_cycles << ", late " << delayed_cycles << ", writes held "
        << held_write_cycles << "\n"
        << "operations: issued " << total.issued << ", completed " << total.completed << ", failed "
        << total.failed << ", left waiting " << total.waiting() << "\n"
        << load.text() << "arrivals missed " << missed_arrivals << ", removals missed "
        << missed_removals;
    if (first_missed_removal != 0) {
        out << " (first in cycle " << first_missed_removal << ")";
    }
    out << ", devices kept alive " << devices_kept << ", writes left held " << writes_left_held
        << "\n"
        << "unplug to removal: slowest " << std::fixed << std::setprecision(1)
        << static_cast<double>(slowest_removal.count()) / 1000.0 << " ms, " << slow_removals
        << " slower than " << kRemovalLimit.count() << " s";
    if (first_slow_removal != 0) {
        out << " (first in cycle " << first_slow_removal << ")";
    }
    out << "\n"
        << "threads: before " << threads_before << ", after " << threads_after << "\n"
        << "open handles: before " << handles_before << ", after " << handles_after
        << ", after shutdown " << handles_after_shutdown << "\n"
        << "pipes held by the system: before " << pipes_held_before << ", after "
        << pipes_held_after << "; resting write blocks: before " << resting_blocks_before
        << ", after " << resting_blocks_after << "\n"
        << timings.text(kCompared);
    if (!failure.empty()) {
        out << "failure: " << failure << "\n";
    }
    out << (ok() ? "PASS" : "FAIL") << "\n";
    return out.str();
}

// The Soak lives only for the run, so running_watchdog is set during it and cleared when it
// returns.
SoakFigures run_plug_soak(const SoakOptions& options) {
    Soak soak(options);
    return soak.run();
}

// For crash reports: reads the pointer once and answers "outside the soak" when no soak is
// running.
std::string soak_where() {
    const SoakWatchdog* watchdog = running_watchdog.load();
    return watchdog ? watchdog->where() : "outside the soak";
}

} // namespace ffbtest::soak
