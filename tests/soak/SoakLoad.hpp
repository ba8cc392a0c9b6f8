// The traffic of one cycle of the soak, issued from threads of its own
// against one device while the wheel is plugged and after it goes: feature
// lookups and pings (asynchronous), force feedback calls (synchronous, as a
// driver makes them) and force frames written without an answer. Every
// operation is counted when issued and again when it completes or fails, so
// that an operation the removal left waiting shows as a difference.
#pragma once

#include "device/interfaces/IDevice.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::soak {

struct OperationCounts {
    std::uint64_t issued = 0;
    std::uint64_t completed = 0;
    std::uint64_t failed = 0;
    // Failures by the library's error code.
    std::map<int, std::uint64_t> failures;

    std::uint64_t waiting() const { return issued - completed - failed; }
    OperationCounts& operator+=(const OperationCounts& other) {
        issued += other.issued;
        completed += other.completed;
        failed += other.failed;
        for (const auto& [code, count] : other.failures) {
            failures[code] += count;
        }
        return *this;
    }
};

enum class Operation { Lookup, Ping, ForceCall, ForceWrite };
inline constexpr int kOperationKinds = 4;
const char* operation_name(Operation operation);

struct LoadCounts {
    OperationCounts kinds[kOperationKinds];

    OperationCounts total() const;
    LoadCounts& operator+=(const LoadCounts& other);
    std::string text() const;
};

class SoakLoad {
public:
    // `force_index`: where the wheel keeps its force feedback feature;
    // `software_id`: the host's, for the frames built here.
    SoakLoad(std::shared_ptr<portix::IDevice> device, std::uint8_t force_index,
             std::uint8_t software_id, std::uint64_t seed);
    SoakLoad(const SoakLoad&) = delete;
    SoakLoad& operator=(const SoakLoad&) = delete;
    // Stops the threads (see stop()).
    ~SoakLoad();

    void start();
    // Asks the threads to stop and joins them; a synchronous call that never
    // returns keeps this from returning.
    void stop();
    // Waits until every operation issued has completed or failed, at most `limit`.
    bool wait_settled(std::chrono::milliseconds limit);
    // Operations that completed or failed so far.
    std::uint64_t settled() const;
    LoadCounts counts() const;

private:
    struct Ledger;

    void issue_async();
    void call_forces();
    void write_forces();

    const std::shared_ptr<portix::IDevice> device_;
    const std::uint8_t force_index_;
    const std::uint8_t software_id_;
    const std::uint64_t seed_;
    // Shared with the continuations, which may run after the load is gone.
    const std::shared_ptr<Ledger> ledger_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace ffbtest::soak
