// Throughput and latency of the device core: request_async -> write thread ->
// simulated transport -> reply, for 1, 4 and 16 devices, beside the bare
// transport round trip in the same run; and discovery of a device with about
// 30 features, cold and from the response cache file. Prints a table; asserts
// nothing.
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/Device.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_clock = std::chrono::steady_clock;
using ffbtest::Bytes;

constexpr int kSoftwareId = 12;
constexpr int kRequestsPerDevice = 2000;

struct Stats {
    double per_second = 0;
    double p50_us = 0;
    double p99_us = 0;
};

Stats summarise(std::vector<double> latencies_us, double seconds) {
    Stats s;
    if (latencies_us.empty() || seconds <= 0) {
        return s;
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    s.per_second = double(latencies_us.size()) / seconds;
    s.p50_us = latencies_us[latencies_us.size() / 2];
    s.p99_us = latencies_us[std::min(latencies_us.size() - 1, latencies_us.size() * 99 / 100)];
    return s;
}

double micros_since(bench_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(bench_clock::now() - start).count();
}

ffbtest::SimulatedTransport::Options transport_options(int n) {
    ffbtest::SimulatedTransport::Options options;
    options.id = "\\\\?\\hid#vid_2e4b&pid_1a01#bench" + std::to_string(n);
    return options;
}

// Waits for one input report at a time from a transport.
class ReplyWaiter : public portix::Subscriber<portix::IIHardwareDevice::Read> {
public:
    void onRead(std::vector<portix::Byte>, unsigned, unsigned, portix::DeviceInterface) override {
        std::lock_guard lock(mutex_);
        ++replies_;
        condition_.notify_all();
    }
    void wait_for(int count) {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return replies_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    int replies_ = 0;
};

// The bare transport: write a frame, wait for the peer's reply on the read event.
Stats bare_transport(int devices) {
    std::vector<double> latencies;
    std::mutex latencies_mutex;
    const auto start = bench_clock::now();
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d) {
        threads.emplace_back([&, d] {
            auto peer = std::make_shared<ffbtest::SimulatedVxpDevice>();
            auto transport = ffbtest::SimulatedTransport::create(peer, transport_options(d));
            auto waiter = std::make_shared<ReplyWaiter>();
            waiter->subscribe(transport, portix::immediate_executor());
            std::vector<double> mine;
            for (int i = 0; i < kRequestsPerDevice; ++i) {
                const auto t = bench_clock::now();
                transport
                    ->write_async(ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, 1}), true,
                                  portix::DeviceInterface::Primary)
                    .get();
                waiter->wait_for(i + 1);
                mine.push_back(micros_since(t));
            }
            waiter->unsubscribe(transport);
            std::lock_guard lock(latencies_mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    return summarise(std::move(latencies),
                     std::chrono::duration<double>(bench_clock::now() - start).count());
}

// request_async through the device's queue and write thread. All devices share
// one manager, so they share its job queue as in the library.
Stats through_device(int devices) {
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    host->set_software_id(kSoftwareId);
    std::vector<std::shared_ptr<ffbtest::SimulatedVxpDevice>> peers;
    std::vector<std::shared_ptr<ffbtest::SimulatedTransport>> transports;
    std::vector<std::shared_ptr<portix::Device>> list;
    for (int d = 0; d < devices; ++d) {
        peers.push_back(std::make_shared<ffbtest::SimulatedVxpDevice>());
        transports.push_back(
            ffbtest::SimulatedTransport::create(peers.back(), transport_options(d)));
        list.push_back(portix::Device::create(host, transports.back(), false));
        list.back()->init(nullptr);
    }
    std::vector<double> latencies;
    std::mutex latencies_mutex;
    const auto start = bench_clock::now();
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d) {
        threads.emplace_back([&, d] {
            std::vector<double> mine;
            const Bytes frame = ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, 1});
            for (int i = 0; i < kRequestsPerDevice; ++i) {
                const auto t = bench_clock::now();
                list[std::size_t(d)]->request_async(frame, 0, {}, {}, 0, 0).get();
                mine.push_back(micros_since(t));
            }
            std::lock_guard lock(latencies_mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    const double seconds = std::chrono::duration<double>(bench_clock::now() - start).count();
    for (auto& device : list) {
        device->close();
    }
    list.clear();
    host->sync();
    return summarise(std::move(latencies), seconds);
}

// Discovery of every feature of a wheel with about 30 features: cold, then a
// second device object over the same wheel that reads the response cache file.
void discovery() {
    const auto dir = std::filesystem::temp_directory_path() / "portix_device_bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto peer = std::make_shared<ffbtest::SimulatedVxpDevice>();
    for (int i = 0; i < 27; ++i) {
        peer->add_feature(std::uint16_t(0x8000 + i));
    }
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    double cold_ms = 0;
    double cached_ms = 0;
    std::size_t cold_frames = 0;
    std::size_t cached_frames = 0;
    std::size_t features = 0;
    for (int run = 0; run < 2; ++run) {
        auto transport = ffbtest::SimulatedTransport::create(peer, transport_options(0));
        auto device = portix::Device::create(host, transport, false);
        device->init(nullptr);
        device->set_persist(dir.string() + "/");
        const auto before = peer->received_frames().size();
        const auto start = bench_clock::now();
        features = device->features_async().get().size();
        const double ms = micros_since(start) / 1000.0;
        const auto frames = peer->received_frames().size() - before;
        device->close();
        (run == 0 ? cold_ms : cached_ms) = ms;
        (run == 0 ? cold_frames : cached_frames) = frames;
    }
    host->sync();
    std::printf("\ndiscovery of %zu features\n", features);
    std::printf("  cold   %9.2f ms  %4zu frames to the wheel\n", cold_ms, cold_frames);
    std::printf("  cached %9.2f ms  %4zu frames to the wheel  (ratio %.2f)\n", cached_ms,
                cached_frames, cold_ms > 0 ? cached_ms / cold_ms : 0.0);
    std::filesystem::remove_all(dir);
}

} // namespace

int main() {
    std::printf("%-8s %-22s %12s %10s %10s\n", "devices", "path", "requests/s", "p50 us", "p99 us");
    for (const int devices : {1, 4, 16}) {
        const Stats bare = bare_transport(devices);
        const Stats device = through_device(devices);
        std::printf("%-8d %-22s %12.0f %10.1f %10.1f\n", devices, "bare transport", bare.per_second,
                    bare.p50_us, bare.p99_us);
        std::printf("%-8d %-22s %12.0f %10.1f %10.1f  (p50 ratio %.2f)\n", devices, "request_async",
                    device.per_second, device.p50_us, device.p99_us,
                    bare.p50_us > 0 ? device.p50_us / bare.p50_us : 0.0);
    }
    discovery();
    return 0;
}
