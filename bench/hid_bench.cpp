// Latency of one report round trip through the Windows HID device: a
// portix::Win32Device that a Win32Bus found on the simulated system, whose
// handle is the client end of a message-mode named pipe and whose far end (a
// simulated wheel) answers at once. Beside it, in the same run, the bare round
// trip over the same kind of pipe to the same kind of far end: a pending
// overlapped ReadFile, an overlapped WriteFile, and the waits for both. The
// difference is what the HID device adds (its write path, write queue, read
// thread and event delivery). Each figure is the median round trip of one
// run, repeated (--benchmark_repetitions=N, default 5) and printed as the
// median with the range. Runs under Wine; prints; asserts nothing.
#include "bench/BenchSeries.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32Device.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using bench_clock = std::chrono::steady_clock;
using ffbtest::Bytes;

constexpr int kDefaultRepetitions = 5;
constexpr int kRoundTrips = 2000;
constexpr int kWarmUp = 50;
constexpr std::uint16_t kVendor = 0x2E4B;
constexpr std::uint16_t kProduct = 0x1A01;
constexpr int kSoftwareId = 12;
const std::wstring kDevicePath = L"\\\\?\\HID#VID_2E4B&PID_1A01&Col01#Bench#{4d1e55b2}";
const std::wstring kBarePath = L"\\\\?\\HID#VID_2E4B&PID_1A01&Col02#Bench#{4d1e55b2}";
const std::string kDeviceId = "\\\\?\\hid#vid_2e4b&pid_1a01&col01#bench#{4d1e55b2}";

using ffbbench::Series;

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double micros_since(bench_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(bench_clock::now() - start).count();
}

// A root-feature ping as a long report (report id 0x11, 20 bytes): what the
// collection's only output report carries.
Bytes ping_report() {
    Bytes frame = ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, 0x5A});
    frame[0] = 0x11;
    frame.resize(20, 0);
    return frame;
}

// Counts the device's input reports and wakes the bench thread through an
// event, as the pipe's completion wakes it in the bare variant (a condition
// variable costs far more per wake-up under Wine and would dominate).
class ReadSignal : public portix::Subscriber<portix::IIHardwareDevice::Read> {
public:
    ReadSignal() : arrived_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ReadSignal(const ReadSignal&) = delete;
    ReadSignal& operator=(const ReadSignal&) = delete;
    ~ReadSignal() override { ::CloseHandle(arrived_); }

    void onRead(std::vector<portix::Byte>, unsigned, unsigned, portix::DeviceInterface) override {
        ::SetEvent(arrived_);
    }
    void wait() { ::WaitForSingleObject(arrived_, INFINITE); }

private:
    HANDLE arrived_;
};

// One run of each variant over one simulated system; median round trips in us.
struct RunResult {
    double bare_us = 0;
    double device_us = 0;
};

RunResult run_once() {
    auto system = std::make_shared<ffbtest::windows::FakeWin32System>();
    system->add(ffbtest::windows::FakeHidCollection::vxp(kDevicePath, kVendor, kProduct));
    system->add(ffbtest::windows::FakeHidCollection::vxp(kBarePath, kVendor, kProduct));
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    portix::Win32Bus::Options options;
    options.make_system = [system] { return system; };
    const Bytes report = ping_report();
    RunResult result;

    // Bare: the pipe itself, driven as the HID device drives it.
    {
        HANDLE file = system->CreateFileW(kBarePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot open the bare pipe\n");
            std::exit(1);
        }
        system->endpoint(kBarePath)->serve(std::make_shared<ffbtest::SimulatedVxpDevice>());
        OVERLAPPED read_overlapped{};
        OVERLAPPED write_overlapped{};
        read_overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        write_overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Bytes input(20);
        std::vector<double> micros;
        for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
            const auto start = bench_clock::now();
            ::ResetEvent(read_overlapped.hEvent);
            ::ResetEvent(write_overlapped.hEvent);
            DWORD done = 0;
            ::ReadFile(file, input.data(), DWORD(input.size()), nullptr, &read_overlapped);
            ::WriteFile(file, report.data(), DWORD(report.size()), nullptr, &write_overlapped);
            ::GetOverlappedResult(file, &write_overlapped, &done, TRUE);
            ::GetOverlappedResult(file, &read_overlapped, &done, TRUE);
            if (i >= kWarmUp) {
                micros.push_back(micros_since(start));
            }
        }
        result.bare_us = median_of(std::move(micros));
        ::CloseHandle(read_overlapped.hEvent);
        ::CloseHandle(write_overlapped.hEvent);
        system->CloseHandle(file);
    }

    // Through the HID device of the bus.
    {
        auto bus = portix::Win32Bus::create(host, {}, portix::with_standard_buses(options));
        std::shared_ptr<portix::IHardwareDevice> device;
        for (auto& found : bus->devices()) {
            if (found->id() == kDeviceId) {
                device = found;
            }
        }
        ReadSignal reads;
        if (!device) {
            std::fprintf(stderr, "the bus found no device\n");
            std::exit(1);
        }
        reads.subscribe(device, portix::immediate_executor());
        if (!device->open()) {
            std::fprintf(stderr, "cannot open the device\n");
            std::exit(1);
        }
        system->endpoint(kDevicePath)->serve(std::make_shared<ffbtest::SimulatedVxpDevice>());
        std::vector<double> micros;
        for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
            const auto start = bench_clock::now();
            auto written = device->write_async(report, false, portix::DeviceInterface::Primary);
            reads.wait();
            if (i >= kWarmUp) {
                micros.push_back(micros_since(start));
            }
            // The answer is in; the write's own completion is bookkeeping.
            written.get();
        }
        result.device_us = median_of(std::move(micros));
        reads.unsubscribe(device);
        device->close();
        device.reset();
        host->sync();
    }
    return result;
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
    Series bare;
    Series device;
    Series ratio;
    for (int rep = 0; rep < repetitions; ++rep) {
        const RunResult run = run_once();
        bare.add(run.bare_us);
        device.add(run.device_us);
        ratio.add(run.bare_us > 0 ? run.device_us / run.bare_us : 0.0);
    }
    std::printf("report round trip over a named pipe, far end answering at once: "
                "median (min-max) of %d repetitions of the median of %d round trips\n",
                repetitions, kRoundTrips);
    std::printf("  bare pipe         %s us\n", bare.text(1).c_str());
    std::printf("  Win32Device       %s us\n", device.text(1).c_str());
    std::printf("  Win32Device/bare  %s\n", ratio.text(2).c_str());
    return 0;
}
