// Latency of the device core against the simulated wheel: one request's round
// trip through portix::Device beside the bare transport round trip, for 1, 4
// and 16 devices, and discovery of a wheel with about 30 features, cold and
// from the response cache file. Each figure is measured in two configurations
// of the simulated wheel: one that answers at once, which shows the device
// core's own cost, and one with about 1 ms per frame as a USB full-speed
// device, which shows what a caller sees. Every measurement is repeated
// (--benchmark_repetitions=N, default 5) and printed as the median with the
// range of the repetitions. Prints tables; asserts nothing.
//
// Besides the plain rows (every device busy, all sharing one manager as in the
// library) two variants separate where a cost that grows with the number of
// devices comes from: one busy device among N idle ones, and every device
// busy with a manager, and so an internal job queue, of its own.
#include "bench/BenchSeries.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "core/slim_mutex.hpp"
#include "device/Device.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_clock = std::chrono::steady_clock;
using ffbtest::Bytes;

constexpr int kSoftwareId = 12;
constexpr int kDefaultRepetitions = 5;

// The simulated wheel's timing, and how many requests each device sends so
// that one run stays well under a second.
struct WheelConfig {
    const char* name;
    std::chrono::microseconds frame_latency;
    int requests_per_device;
    int warm_up_requests;
};

constexpr WheelConfig kConfigs[] = {
    {"instant", std::chrono::microseconds(0), 2000, 50},
    {"1 ms/frame", std::chrono::microseconds(1000), 150, 5},
};

// One run of a round-trip measurement.
struct RoundTrip {
    double p50_us = 0;
    double p99_us = 0;
    double per_second = 0;
};

using ffbbench::Series;

RoundTrip summarise(std::vector<double> latencies_us, double seconds) {
    RoundTrip r;
    if (latencies_us.empty() || seconds <= 0) {
        return r;
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    r.per_second = double(latencies_us.size()) / seconds;
    r.p50_us = latencies_us[latencies_us.size() / 2];
    r.p99_us = latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
    return r;
}

double micros_since(bench_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(bench_clock::now() - start).count();
}

ffbtest::SimulatedTransport::Options transport_options(int n, const WheelConfig& config) {
    ffbtest::SimulatedTransport::Options options;
    options.id = "\\\\?\\hid#vid_2e4b&pid_1a01#bench" + std::to_string(n);
    options.frame_latency = config.frame_latency;
    return options;
}

Bytes request_frame() {
    return ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, 1});
}

// Runs `busy` threads that each send warm-up requests, wait for the others,
// then time their measured requests; `round_trip(d)` is one request of device d.
template <class RoundTripFn>
RoundTrip run_busy_threads(const WheelConfig& config, int busy, RoundTripFn round_trip) {
    std::vector<double> latencies;
    std::mutex latencies_mutex; // guards latencies
    std::latch ready(busy + 1);
    std::latch go(1);
    std::vector<std::thread> threads;
    for (int d = 0; d < busy; ++d) {
        threads.emplace_back([&, d] {
            for (int i = 0; i < config.warm_up_requests; ++i) {
                round_trip(d);
            }
            std::vector<double> mine;
            mine.reserve(std::size_t(config.requests_per_device));
            ready.count_down();
            go.wait();
            for (int i = 0; i < config.requests_per_device; ++i) {
                const auto t = bench_clock::now();
                round_trip(d);
                mine.push_back(micros_since(t));
            }
            std::lock_guard lock(latencies_mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    ready.arrive_and_wait();
    const auto start = bench_clock::now();
    go.count_down();
    for (auto& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(bench_clock::now() - start).count();
    return summarise(std::move(latencies), seconds);
}

// Waits for one input report at a time from a transport.
class ReplyWaiter : public portix::Subscriber<portix::IIHardwareDevice::Read> {
public:
    void onRead(std::vector<portix::Byte>, unsigned, unsigned, portix::DeviceInterface) override {
        std::lock_guard lock(replies_mutex_);
        ++replies_;
        condition_.notify_all();
    }
    void wait_for_next() {
        std::unique_lock lock(replies_mutex_);
        condition_.wait(lock, [&] { return replies_ > waited_; });
        ++waited_;
    }

private:
    // The library's own hand-off primitives, so that the bare path crosses
    // threads as cheaply as the device's.
    portix::slim_mutex replies_mutex_; // guards replies_ and waited_
    portix::slim_condition_variable condition_;
    int replies_ = 0;
    int waited_ = 0;
};

// The bare transport: write a frame, wait for the peer's reply on the read event.
RoundTrip bare_transport(const WheelConfig& config, int busy) {
    struct Wheel {
        std::shared_ptr<ffbtest::SimulatedTransport> transport;
        std::shared_ptr<ReplyWaiter> waiter;
    };
    std::vector<Wheel> wheels;
    for (int d = 0; d < busy; ++d) {
        auto transport = ffbtest::SimulatedTransport::create(
            std::make_shared<ffbtest::SimulatedVxpDevice>(), transport_options(d, config));
        auto waiter = std::make_shared<ReplyWaiter>();
        waiter->subscribe(transport, portix::immediate_executor());
        wheels.push_back({transport, waiter});
    }
    const Bytes frame = request_frame();
    const auto result = run_busy_threads(config, busy, [&](int d) {
        auto& wheel = wheels[std::size_t(d)];
        wheel.transport->write_async(frame, true, portix::DeviceInterface::Primary).get();
        wheel.waiter->wait_for_next();
    });
    for (auto& wheel : wheels) {
        wheel.waiter->unsubscribe(wheel.transport);
    }
    return result;
}

// request_async through the device's queue and write thread, with `devices`
// devices open and the first `busy` of them sending. By default all devices
// share one manager, so they share its internal job queue as in the library;
// with `queue_each` every device has a manager of its own.
RoundTrip through_device(const WheelConfig& config, int devices, int busy, bool queue_each) {
    std::vector<std::shared_ptr<ffbtest::FakeDeviceManager>> hosts;
    std::vector<std::shared_ptr<ffbtest::SimulatedTransport>> transports;
    std::vector<std::shared_ptr<portix::Device>> list;
    for (int d = 0; d < devices; ++d) {
        if (hosts.empty() || queue_each) {
            hosts.push_back(std::make_shared<ffbtest::FakeDeviceManager>());
            hosts.back()->set_software_id(kSoftwareId);
        }
        transports.push_back(ffbtest::SimulatedTransport::create(
            std::make_shared<ffbtest::SimulatedVxpDevice>(), transport_options(d, config)));
        list.push_back(portix::Device::create(hosts.back(), transports.back(), false));
        list.back()->init(nullptr);
    }
    // Idle devices have their write threads and subscriptions too.
    for (int d = busy; d < devices; ++d) {
        list[std::size_t(d)]->request_async(request_frame(), 0, {}, {}, 0, 0).get();
    }
    const Bytes frame = request_frame();
    const auto result = run_busy_threads(config, busy, [&](int d) {
        list[std::size_t(d)]->request_async(frame, 0, {}, {}, 0, 0).get();
    });
    for (auto& device : list) {
        device->close();
    }
    list.clear();
    for (auto& host : hosts) {
        host->sync();
    }
    return result;
}

struct Scenario {
    const char* variant;
    int devices;
    int busy;
    bool queue_each;
};

constexpr Scenario kScenarios[] = {
    {"all busy", 1, 1, false},
    {"all busy", 4, 4, false},
    {"all busy", 16, 16, false},
    {"1 busy of N", 4, 1, false},
    {"1 busy of N", 16, 1, false},
    {"all busy, queue each", 4, 4, true},
    {"all busy, queue each", 16, 16, true},
};
constexpr std::size_t kScenarioCount = std::size(kScenarios);

struct ScenarioFigures {
    Series bare_p50;
    Series device_p50;
    Series overhead;
    Series ratio;
    Series device_p99;
    Series device_per_second;
};

void round_trips(const WheelConfig& config, int repetitions) {
    std::vector<ScenarioFigures> figures(kScenarioCount);
    for (int rep = 0; rep < repetitions; ++rep) {
        for (std::size_t s = 0; s < kScenarioCount; ++s) {
            const auto& scenario = kScenarios[s];
            // Side by side in each repetition, so both see the same machine load.
            const RoundTrip bare = bare_transport(config, scenario.busy);
            const RoundTrip device =
                through_device(config, scenario.devices, scenario.busy, scenario.queue_each);
            auto& f = figures[s];
            f.bare_p50.add(bare.p50_us);
            f.device_p50.add(device.p50_us);
            f.overhead.add(device.p50_us - bare.p50_us);
            f.ratio.add(bare.p50_us > 0 ? device.p50_us / bare.p50_us : 0.0);
            f.device_p99.add(device.p99_us);
            f.device_per_second.add(device.per_second);
        }
    }
    std::printf("\nround trip of one request, wheel %s: median (min-max) of %d repetitions, "
                "%d requests per busy device\n",
                config.name, repetitions, config.requests_per_device);
    std::printf("%-7s %-21s %-22s %-22s %-20s %-19s %-22s %s\n", "devices", "variant",
                "bare p50 us", "Device p50 us", "Device-bare p50 us", "p50 ratio", "Device p99 us",
                "Device requests/s");
    for (std::size_t s = 0; s < kScenarioCount; ++s) {
        const auto& scenario = kScenarios[s];
        const auto& f = figures[s];
        std::printf("%-7d %-21s %-22s %-22s %-20s %-19s %-22s %s\n", scenario.devices,
                    scenario.variant, f.bare_p50.text(1).c_str(), f.device_p50.text(1).c_str(),
                    f.overhead.text(1).c_str(), f.ratio.text(2).c_str(),
                    f.device_p99.text(1).c_str(), f.device_per_second.text(0).c_str());
    }
}

// Discovery of every feature of a wheel with about 30 features: cold, then a
// second device object over the same wheel that reads the response cache file.
void discovery(const WheelConfig& config, int repetitions) {
    Series cold_ms;
    Series cached_ms;
    Series cold_frames;
    Series cached_frames;
    Series ratio;
    std::size_t features = 0;
    for (int rep = 0; rep < repetitions; ++rep) {
        const auto dir = std::filesystem::temp_directory_path() / "portix_device_bench";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto peer = std::make_shared<ffbtest::SimulatedVxpDevice>();
        for (int i = 0; i < 27; ++i) {
            peer->add_feature(std::uint16_t(0x8000 + i));
        }
        auto host = std::make_shared<ffbtest::FakeDeviceManager>();
        double ms[2] = {};
        for (int run = 0; run < 2; ++run) {
            auto transport =
                ffbtest::SimulatedTransport::create(peer, transport_options(0, config));
            auto device = portix::Device::create(host, transport, false);
            device->init(nullptr);
            device->set_persist(dir.string() + "/");
            const auto before = peer->received_frames().size();
            const auto start = bench_clock::now();
            features = device->features_async().get().size();
            ms[run] = micros_since(start) / 1000.0;
            const auto frames = double(peer->received_frames().size() - before);
            device->close();
            (run == 0 ? cold_ms : cached_ms).add(ms[run]);
            (run == 0 ? cold_frames : cached_frames).add(frames);
        }
        ratio.add(ms[1] > 0 ? ms[0] / ms[1] : 0.0);
        host->sync();
        std::filesystem::remove_all(dir);
    }
    std::printf("\ndiscovery of %zu features, wheel %s: median (min-max) of %d repetitions\n",
                features, config.name, repetitions);
    std::printf("  cold    %-28s ms  %-16s frames to the wheel\n", cold_ms.text(2).c_str(),
                cold_frames.text(0).c_str());
    std::printf("  cached  %-28s ms  %-16s frames to the wheel\n", cached_ms.text(2).c_str(),
                cached_frames.text(0).c_str());
    std::printf("  cold/cached %s\n", ratio.text(2).c_str());
}

using ffbbench::parse_arguments;

} // namespace

int main(int argc, char** argv) {
    int repetitions = kDefaultRepetitions;
    if (!parse_arguments(argc, argv, repetitions)) {
        std::fprintf(stderr,
                     "usage: %s [--benchmark_repetitions=N]  (N from 1 to 1000, default %d)\n",
                     argv[0], kDefaultRepetitions);
        return 2;
    }
    for (const auto& config : kConfigs) {
        round_trips(config, repetitions);
    }
    for (const auto& config : kConfigs) {
        discovery(config, repetitions);
    }
    return 0;
}
