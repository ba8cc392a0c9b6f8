/*
 * Generates one soak cycle's traffic. start runs three threads against one device: one issues
 * asynchronous feature lookups and pings, one makes synchronous force-feedback calls, and one
 * sends force frames without waiting for answers. Each operation is counted as issued before it
 * starts and as settled when its outcome arrives. The counts live in a Ledger shared with the
 * completions, whose condition variable both throttles the issuing threads and wakes wait_settled.
 * The caller starts the load, lets it run, calls stop to join the threads, then calls wait_settled
 * for outcomes still in flight.
 */
#include "tests/soak/SoakLoad.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "features/framework/get_feature.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <sstream>

namespace ffbtest::soak {

namespace {

// At most this many asynchronous operations of one thread are in flight.
constexpr std::uint64_t kMostInFlight = 8;
// How requests are answered: the feature's protocol kind (VXP 2.0).
constexpr int kVxpKind = 3;
// Feature lookups go through the feature table (the driver's kind).
constexpr int kTableLookup = 1;

// The code a failed synchronous call left as the thread's last error.
portix::ErrorCode last_code() {
    // Success is turned into Failure, so a call that returned false never counts as completed even
    // when it set no error.
    const auto code = portix::last_error_status().effective_code();
    return code == portix::ErrorCode::Success ? portix::ErrorCode::Failure : code;
}

} // namespace

const char* operation_name(Operation operation) {
    switch (operation) {
    case Operation::Lookup:
        return "feature lookups";
    case Operation::Ping:
        return "pings";
    case Operation::ForceCall:
        return "force calls";
    case Operation::ForceWrite:
        return "force writes";
    }
    // Reached only for a value outside the enum.
    return "?";
}

OperationCounts LoadCounts::total() const {
    OperationCounts sum;
    for (const auto& k : kinds) {
        sum += k;
    }
    return sum;
}

// Adds kind by kind; the soak uses this to fold each cycle's counts into its totals.
LoadCounts& LoadCounts::operator+=(const LoadCounts& other) {
    for (int i = 0; i < kOperationKinds; ++i) {
        kinds[i] += other.kinds[i];
    }
    return *this;
}

std::string LoadCounts::text() const {
    std::ostringstream out;
    for (int i = 0; i < kOperationKinds; ++i) {
        const auto& k = kinds[i];
        out << "  " << operation_name(static_cast<Operation>(i)) << ": issued " << k.issued
            << ", completed " << k.completed << ", failed " << k.failed << ", left waiting "
            << k.waiting();
        if (!k.failures.empty()) {
            out << " (failures:";
            for (const auto& [code, count] : k.failures) {
                out << " " << portix::error_code_name(static_cast<portix::ErrorCode>(code)) << " "
                    << count;
            }
            out << ")";
        }
        out << "\n";
    }
    return out.str();
}

// Held through a shared pointer by every pending completion, so an outcome that arrives after the
// SoakLoad is gone still has a ledger to count into.
struct SoakLoad::Ledger {
    mutable std::mutex ledger_mutex; // guards counts
    std::condition_variable settled_signal;
    LoadCounts counts;

    void issued(Operation op) {
        std::lock_guard lock(ledger_mutex);
        ++counts.kinds[static_cast<int>(op)].issued;
    }
    // `code`: Success when it completed.
    void settled(Operation op, portix::ErrorCode code) {
        {
            std::lock_guard lock(ledger_mutex);
            auto& k = counts.kinds[static_cast<int>(op)];
            if (code == portix::ErrorCode::Success) {
                ++k.completed;
            } else {
                ++k.failed;
                ++k.failures[static_cast<int>(code)];
            }
        }
        // Notified after the lock is released. It wakes both the throttled issuers and
        // wait_settled.
        settled_signal.notify_all();
    }
};

namespace {

// Counts the outcome of `f` in `ledger` when it comes, on whichever thread
// completes it.
template <class T, class Ledger>
void count_outcome(portix::future<T> f, const std::shared_ptr<Ledger>& ledger, Operation op) {
    // The immediate executor runs the continuation on whichever thread completes the future, so
    // the outcome is counted with no queue in between.
    f.via(portix::immediate_executor());
    f.then(
         [ledger, op](portix::future<T> done) {
             auto code = portix::ErrorCode::Success;
             try {
                 // A value settles as Success, a PortixException with its status's code, and
                 // anything else as Exception.
                 done.get();
             } catch (const portix::PortixException& e) {
                 code = e.status().effective_code();
             } catch (...) {
                 code = portix::ErrorCode::Exception;
             }
             ledger->settled(op, code);
         },
         "soak outcome")
        .ignore();
}

} // namespace

SoakLoad::SoakLoad(std::shared_ptr<portix::IDevice> device, std::uint8_t force_index,
                   std::uint8_t software_id, std::uint64_t seed)
    : device_(std::move(device)), force_index_(force_index), software_id_(software_id), seed_(seed),
      ledger_(std::make_shared<Ledger>()) {}

// stop joins the threads, which use this object, so none of them outlives it.
SoakLoad::~SoakLoad() {
    stop();
}

void SoakLoad::start() {
    threads_.emplace_back([this] { issue_async(); });
    threads_.emplace_back([this] { call_forces(); });
    threads_.emplace_back([this] { write_forces(); });
}

// Setting stop_ and then notifying wakes the throttled threads. Clearing threads_ makes a second
// stop, such as the one from the destructor, join nothing.
void SoakLoad::stop() {
    stop_.store(true);
    ledger_->settled_signal.notify_all();
    for (auto& t : threads_) {
        t.join();
    }
    threads_.clear();
}

// Returns false when the limit passes with operations still waiting.
bool SoakLoad::wait_settled(std::chrono::milliseconds limit) {
    std::unique_lock lock(ledger_->ledger_mutex);
    return ledger_->settled_signal.wait_for(lock, limit,
                                            [&] { return ledger_->counts.total().waiting() == 0; });
}

// The soak polls this to pick its unplug point.
std::uint64_t SoakLoad::settled() const {
    const auto total = counts().total();
    return total.completed + total.failed;
}

LoadCounts SoakLoad::counts() const {
    std::lock_guard lock(ledger_->ledger_mutex);
    return ledger_->counts;
}

void SoakLoad::issue_async() {
    std::mt19937_64 random(seed_);
    static constexpr std::uint16_t kLookups[] = {SimulatedVxpDevice::kFeatureSetId,
                                                 SimulatedVxpDevice::kFirmwareInfoId, 0x8123};
    std::uint8_t ping = 0;
    // Waits until fewer than 8 lookups and pings together are waiting, then issues one. Half the
    // time it is a lookup of one of three ids; otherwise it is a ping whose last byte counts up
    // and wraps after 255.
    while (!stop_.load()) {
        {
            // Keeps a few in flight rather than piling up thousands.
            std::unique_lock lock(ledger_->ledger_mutex);
            ledger_->settled_signal.wait(lock, [&] {
                return stop_.load() ||
                       ledger_->counts.kinds[static_cast<int>(Operation::Lookup)].waiting() +
                               ledger_->counts.kinds[static_cast<int>(Operation::Ping)].waiting() <
                           kMostInFlight;
            });
        }
        if (stop_.load()) {
            break;
        }
        if (random() % 2 == 0) {
            ledger_->issued(Operation::Lookup);
            count_outcome(device_->feature_by_id_async(kLookups[random() % 3], kVxpKind), ledger_,
                          Operation::Lookup);
        } else {
            ledger_->issued(Operation::Ping);
            const auto request = frames::make_request(0, 1, software_id_, {0, 0, ++ping});
            count_outcome(device_->request_async(request, 0, {}, {}, 0, 0), ledger_,
                          Operation::Ping);
        }
    }
}

void SoakLoad::call_forces() {
    using Force = portix::IFeature8123ForceFeedback;
    // The lookup of the force feature itself counts as a force call. With no feature this thread
    // ends, leaving the other two running.
    ledger_->issued(Operation::ForceCall);
    const auto force = portix::get_feature<Force>(device_, kTableLookup);
    ledger_->settled(Operation::ForceCall, force ? portix::ErrorCode::Success : last_code());
    if (!force) {
        return;
    }
    // One call, counted; a failed one (the wheel went) slows the loop down.
    const auto call = [&](auto&& f) {
        ledger_->issued(Operation::ForceCall);
        const bool ok = f();
        ledger_->settled(Operation::ForceCall, ok ? portix::ErrorCode::Success : last_code());
        // The 1 ms pause keeps a loop against a wheel that went from spinning.
        if (!ok) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ok;
    };
    // Each pass downloads a force, sets its state and destroys it, using the slot the download
    // gave. A failed download skips the other two calls.
    while (!stop_.load()) {
        int slot = 0;
        if (!call([&] {
                return force->downloadConstantForce(&slot, 0, 0, false, 1000, 0, 0.5f, 0.0f, 0,
                                                    0.0f, 0);
            })) {
            continue;
        }
        call([&] { return force->setForceState(slot, 2); });
        call([&] { return force->destroyForce(slot); });
    }
}

void SoakLoad::write_forces() {
    // Throttled like issue_async, to fewer than 8 writes waiting, with a 0.5 ms pause after each
    // write.
    while (!stop_.load()) {
        {
            std::unique_lock lock(ledger_->ledger_mutex);
            ledger_->settled_signal.wait(lock, [&] {
                return stop_.load() ||
                       ledger_->counts.kinds[static_cast<int>(Operation::ForceWrite)].waiting() <
                           kMostInFlight;
            });
        }
        if (stop_.load()) {
            break;
        }
        // Stops the effect in slot 1: a frame the wheel answers, written
        // without waiting for the answer.
        ledger_->issued(Operation::ForceWrite);
        count_outcome(
            device_->send_async(frames::make_request(force_index_, 3, software_id_, {1, 1})),
            ledger_, Operation::ForceWrite);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

} // namespace ffbtest::soak
