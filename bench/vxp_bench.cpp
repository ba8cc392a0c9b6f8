// Costs of the VXP effect driver, each beside a baseline measured in the same
// run, on the simulated wheel reached through the library's root object (the
// scriptable system bus, a simulated transport that answers at once):
//   P1  DownloadEffect on the caller's thread (validation, conversion, the
//       coalescing post to the driver thread), beside a bare mutex and
//       condition-variable post of an allocated message to a consumer thread;
//   P2  StartEffect, and a DownloadEffect update of a stored effect, to the
//       frame at the wheel (median and p99), beside a bare hand-off to another
//       thread with the standard condition variable, and one with the slim
//       condition variable the driver uses to a consumer that has been idle
//       for a millisecond (the cost of one crossing of the path, which
//       crosses three threads: the game's call to the driver thread, to the
//       device's write thread, to the transport's);
//   P3  1000 updates a second of four effects: the longest the driver's queue
//       got (equal messages coalesce, so at most one per effect) and whether
//       the last state of each effect reached the wheel; instant and at 1 ms
//       a frame (a full-speed USB wheel).
// Each figure is the median of --benchmark_repetitions=N runs (default 5),
// with the range. Runs under Wine; prints; asserts nothing.
#include "bench/BenchSeries.hpp"
#include "core/slim_mutex.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/end_to_end/DriverOnRoad.hpp"
#include "tests/vxp_driver/end_to_end/SimulatedWheel.hpp"
#include "tests/vxp_driver/end_to_end/UsbRoad.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench_clock = std::chrono::steady_clock;
using ffbtest::vxp::DriverOnRoad;
using ffbtest::vxp::EffectDescription;
using ffbtest::vxp::SimulatedWheel;
using ffbtest::vxp::UsbRoad;

constexpr int kDefaultRepetitions = 5;
constexpr int kPosts = 20000;
constexpr int kLatencySamples = 400;
constexpr int kEffects = 4;
constexpr int kStreamMs = 2000;
constexpr DWORD kExternalId = 0;

double us_since(bench_clock::time_point start) {
    return std::chrono::duration<double, std::micro>(bench_clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

using ffbbench::Series;

// The baseline of P1 and P2: a queue of allocated messages under a mutex, a
// condition variable, and one consumer thread that takes them; with the
// standard library's mutex and condition variable, and with the library's
// slim ones, which the driver's hand-offs use.
template <class Mutex, class Condition>
class BareQueue {
public:
    struct Message {
        bench_clock::time_point posted;
        int value = 0;
    };

    BareQueue() : consumer_([this] { consume(); }) {}
    ~BareQueue() {
        post(nullptr);
        consumer_.join();
    }
    void post(std::unique_ptr<Message> message) {
        {
            std::lock_guard<Mutex> lock(queue_mutex_);
            queue_.push_back(std::move(message));
        }
        signal_.notify_one();
    }
    // Waits until the consumer has taken `count` messages in all.
    void wait_taken(long count) {
        std::unique_lock<Mutex> lock(queue_mutex_);
        taken_signal_.wait(lock, [&] { return taken_ >= count; });
    }
    // The hand-off time of the last message taken, in microseconds.
    double last_hand_off_us() {
        std::lock_guard<Mutex> lock(queue_mutex_);
        return last_hand_off_us_;
    }

private:
    void consume() {
        for (;;) {
            std::unique_ptr<Message> message;
            {
                std::unique_lock<Mutex> lock(queue_mutex_);
                signal_.wait(lock, [&] { return !queue_.empty(); });
                message = std::move(queue_.front());
                queue_.pop_front();
                if (!message) {
                    return;
                }
                last_hand_off_us_ = us_since(message->posted);
                ++taken_;
            }
            taken_signal_.notify_all();
        }
    }

    Mutex queue_mutex_; // guards queue_, taken_ and last_hand_off_us_
    Condition signal_;
    Condition taken_signal_;
    std::deque<std::unique_ptr<Message>> queue_;
    long taken_ = 0;
    double last_hand_off_us_ = 0;
    std::thread consumer_;
};

using StdQueue = BareQueue<std::mutex, std::condition_variable>;
using SlimQueue = BareQueue<portix::slim_mutex, portix::slim_condition_variable>;

// The driver on a wheel that answers at once (or after `frame_latency` a
// frame), with the wheel's 0x8123 frames counted as they arrive.
class Bench {
public:
    explicit Bench(std::chrono::microseconds frame_latency = {}) {
        road_.plug(wheel_, false, frame_latency);
        const std::uint8_t index = wheel_->force->feature_index();
        road_.transport()->set_before_reply([this, index](const ffbtest::Bytes& frame) {
            if (frame.size() >= 4 && frame[2] == index) {
                {
                    std::lock_guard lock(frames_mutex_);
                    ++frames_;
                    last_frame_ = bench_clock::now();
                }
                frames_signal_.notify_all();
            }
            return std::vector<ffbtest::Bytes>{};
        });
        driver_ = std::make_unique<DriverOnRoad>();
        driver_->announce(kExternalId, UsbRoad::kPath);
        ok_ = ffbtest::vxp::eventually([&] { return driver_->paired(); });
    }

    bool ok() const { return ok_; }
    DriverOnRoad& driver() { return *driver_; }
    IDirectInputEffectDriver& di() { return driver_->driver(); }
    SimulatedWheel& wheel() { return *wheel_; }

    long frames() {
        std::lock_guard lock(frames_mutex_);
        return frames_;
    }
    // Waits for frame number `count` and gives its arrival time.
    bench_clock::time_point wait_frame(long count) {
        std::unique_lock lock(frames_mutex_);
        frames_signal_.wait(lock, [&] { return frames_ >= count; });
        return last_frame_;
    }

    DWORD constant(int magnitude) {
        EffectDescription effect;
        effect.block(DICONSTANTFORCE{magnitude});
        DWORD handle = 0;
        di().DownloadEffect(kExternalId, ffbtest::vxp::EffectId::Constant, &handle, effect.get(),
                            ffbtest::vxp::kAllParameters);
        driver_->drain();
        return handle;
    }

private:
    UsbRoad road_;
    std::shared_ptr<SimulatedWheel> wheel_ = std::make_shared<SimulatedWheel>();
    std::mutex frames_mutex_; // guards frames_ and last_frame_
    std::condition_variable frames_signal_;
    long frames_ = 0;
    bench_clock::time_point last_frame_;
    std::unique_ptr<DriverOnRoad> driver_;
    bool ok_ = false;
};

struct PostCost {
    double download_ns;
    double bare_ns;
};

PostCost measure_posts(Bench& bench) {
    const DWORD handle = bench.constant(1000);
    EffectDescription effect;
    DICONSTANTFORCE block{};
    auto start = bench_clock::now();
    for (int i = 0; i < kPosts; ++i) {
        // Alternating magnitudes: every call changes the effect and posts.
        block.lMagnitude = (i % 2 == 0) ? 2000 : 3000;
        effect.block(block);
        DWORD h = handle;
        bench.di().DownloadEffect(kExternalId, ffbtest::vxp::EffectId::Constant, &h, effect.get(),
                                  DIEP_TYPESPECIFICPARAMS);
    }
    const double download_ns = us_since(start) * 1000.0 / kPosts;
    bench.driver().drain();

    StdQueue bare;
    start = bench_clock::now();
    for (int i = 0; i < kPosts; ++i) {
        auto message = std::make_unique<StdQueue::Message>();
        message->value = i;
        bare.post(std::move(message));
    }
    const double bare_ns = us_since(start) * 1000.0 / kPosts;
    bare.wait_taken(kPosts);
    return {download_ns, bare_ns};
}

struct Latency {
    double median_us;
    double p99_us;
    double update_median_us;
    double update_p99_us;
    double bare_median_us;
    double bare_p99_us;
    double slim_median_us;
    double slim_p99_us;
};

struct HandOff {
    double median_us;
    double p99_us;
};

// `idle`: how long the consumer waits before each message (zero: the next
// message follows the last at once, while the consumer may still be awake).
template <class Queue>
HandOff measure_hand_off(std::chrono::microseconds idle = {}) {
    Queue bare;
    std::vector<double> samples;
    for (int i = 0; i < kLatencySamples; ++i) {
        if (idle.count() > 0) {
            std::this_thread::sleep_for(idle);
        }
        auto message = std::make_unique<typename Queue::Message>();
        message->posted = bench_clock::now();
        bare.post(std::move(message));
        bare.wait_taken(i + 1);
        samples.push_back(bare.last_hand_off_us());
    }
    return {percentile(samples, 0.5), percentile(samples, 0.99)};
}

Latency measure_latency(Bench& bench) {
    const DWORD handle = bench.constant(5000);
    std::vector<double> samples;
    for (int i = 0; i < kLatencySamples; ++i) {
        const long before = bench.frames();
        const auto start = bench_clock::now();
        bench.di().StartEffect(kExternalId, handle, 1, 1);
        const auto arrived = bench.wait_frame(before + 1);
        samples.push_back(std::chrono::duration<double, std::micro>(arrived - start).count());
        bench.di().StopEffect(kExternalId, handle);
        bench.wait_frame(before + 2);
    }
    // An update of a stored effect is its download, then its state: the
    // latency is to the download's frame; the next update follows the state's
    // frame at once, as the next update of a game would.
    std::vector<double> update_samples;
    EffectDescription effect;
    for (int i = 0; i < kLatencySamples; ++i) {
        effect.block(DICONSTANTFORCE{(i % 2 == 0) ? 2000 : 3000});
        DWORD h = handle;
        const long before = bench.frames();
        const auto start = bench_clock::now();
        bench.di().DownloadEffect(kExternalId, ffbtest::vxp::EffectId::Constant, &h, effect.get(),
                                  DIEP_TYPESPECIFICPARAMS);
        const auto arrived = bench.wait_frame(before + 1);
        update_samples.push_back(
            std::chrono::duration<double, std::micro>(arrived - start).count());
        bench.wait_frame(before + 2);
    }
    const HandOff bare = measure_hand_off<StdQueue>();
    const HandOff slim = measure_hand_off<SlimQueue>(std::chrono::microseconds(1000));
    return {percentile(samples, 0.5),
            percentile(samples, 0.99),
            percentile(update_samples, 0.5),
            percentile(update_samples, 0.99),
            bare.median_us,
            bare.p99_us,
            slim.median_us,
            slim.p99_us};
}

struct Stream {
    int updates = 0;
    long downloads = 0;
    std::size_t longest_queue = 0;
    bool last_state_reached = false;
};

// Four effects, one update a millisecond in turn, for kStreamMs.
Stream measure_stream(Bench& bench) {
    std::vector<DWORD> handles;
    for (int e = 0; e < kEffects; ++e) {
        handles.push_back(bench.constant(100 * (e + 1)));
    }
    const long frames_before = bench.frames();
    Stream stream;
    std::vector<int> last(kEffects, 0);
    EffectDescription effect;
    const auto start = bench_clock::now();
    for (int i = 0; i < kStreamMs; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
        const int e = i % kEffects;
        last[static_cast<std::size_t>(e)] = (i * 37) % 19999 - 9999;
        effect.block(DICONSTANTFORCE{last[static_cast<std::size_t>(e)]});
        DWORD h = handles[static_cast<std::size_t>(e)];
        bench.di().DownloadEffect(kExternalId, ffbtest::vxp::EffectId::Constant, &h, effect.get(),
                                  DIEP_TYPESPECIFICPARAMS);
        ++stream.updates;
        stream.longest_queue =
            std::max(stream.longest_queue, bench.driver().thread().queuedMessages());
    }
    bench.driver().drain();
    // An update of a stored effect is its download and its state: two frames.
    stream.downloads = (bench.frames() - frames_before) / 2;
    // Slots 1..4 hold the effects in order; their magnitude word at 6-7.
    stream.last_state_reached = true;
    for (int e = 0; e < kEffects; ++e) {
        const auto stored = bench.wheel().force->effect(static_cast<std::uint8_t>(e + 1));
        const float level = static_cast<float>(last[static_cast<std::size_t>(e)]) / 10000.0f;
        const auto expected = static_cast<std::int16_t>(level * 32767.0f);
        const bool same =
            stored && stored->record.size() >= 8 &&
            static_cast<std::int16_t>((stored->record[6] << 8) | stored->record[7]) == expected;
        stream.last_state_reached = stream.last_state_reached && same;
    }
    return stream;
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
    Series download_ns, bare_post_ns, post_ratio;
    Series median_us, p99_us, update_median_us, update_p99_us, bare_median_us, bare_p99_us;
    Series slim_median_us, slim_p99_us;
    Series start_ratio, update_ratio, start_slim_ratio, update_slim_ratio;
    Series updates;
    Series downloads[2];
    Series queue[2];
    int reached[2] = {0, 0};
    for (int rep = 0; rep < repetitions; ++rep) {
        {
            Bench bench;
            if (!bench.ok()) {
                std::fprintf(stderr, "the simulated wheel was not paired\n");
                return 1;
            }
            const PostCost posts = measure_posts(bench);
            download_ns.add(posts.download_ns);
            bare_post_ns.add(posts.bare_ns);
            post_ratio.add(posts.bare_ns > 0 ? posts.download_ns / posts.bare_ns : 0);
            const Latency latency = measure_latency(bench);
            median_us.add(latency.median_us);
            p99_us.add(latency.p99_us);
            update_median_us.add(latency.update_median_us);
            update_p99_us.add(latency.update_p99_us);
            if (latency.bare_median_us > 0) {
                start_ratio.add(latency.median_us / latency.bare_median_us);
                update_ratio.add(latency.update_median_us / latency.bare_median_us);
            }
            if (latency.slim_median_us > 0) {
                start_slim_ratio.add(latency.median_us / latency.slim_median_us);
                update_slim_ratio.add(latency.update_median_us / latency.slim_median_us);
            }
            bare_median_us.add(latency.bare_median_us);
            bare_p99_us.add(latency.bare_p99_us);
            slim_median_us.add(latency.slim_median_us);
            slim_p99_us.add(latency.slim_p99_us);
        }
        const std::chrono::microseconds latencies[2] = {std::chrono::microseconds(0),
                                                        std::chrono::microseconds(1000)};
        for (int l = 0; l < 2; ++l) {
            Bench bench(latencies[l]);
            if (!bench.ok()) {
                std::fprintf(stderr, "the simulated wheel was not paired\n");
                return 1;
            }
            const Stream stream = measure_stream(bench);
            if (l == 0) {
                updates.add(stream.updates);
            }
            downloads[l].add(static_cast<double>(stream.downloads));
            queue[l].add(static_cast<double>(stream.longest_queue));
            reached[l] += stream.last_state_reached ? 1 : 0;
        }
    }
    std::printf("VXP driver on the simulated wheel: median (min-max) of %d repetitions\n",
                repetitions);
    std::printf(
        "P1 cost on the caller's thread, mean of %d calls (goal: at most 2x the bare post)\n",
        kPosts);
    std::printf("  bare mutex+cv post       %s ns\n", bare_post_ns.text(0).c_str());
    std::printf("  DownloadEffect           %s ns\n", download_ns.text(0).c_str());
    std::printf("  DownloadEffect/bare      %s\n", post_ratio.text(2).c_str());
    std::printf("P2 StartEffect and a DownloadEffect update to the frame at the wheel, %d each "
                "(goal: median at most 3x the bare hand-off, p99 under 1000 us)\n",
                kLatencySamples);
    std::printf("  bare cv hand-off         median %s us, p99 %s us\n",
                bare_median_us.text(1).c_str(), bare_p99_us.text(1).c_str());
    std::printf("  slim, consumer idle 1 ms median %s us, p99 %s us\n",
                slim_median_us.text(1).c_str(), slim_p99_us.text(1).c_str());
    std::printf("  StartEffect -> frame     median %s us, p99 %s us\n", median_us.text(1).c_str(),
                p99_us.text(1).c_str());
    std::printf("  DownloadEffect -> frame  median %s us, p99 %s us\n",
                update_median_us.text(1).c_str(), update_p99_us.text(1).c_str());
    std::printf("  median/bare median       StartEffect %s, DownloadEffect %s\n",
                start_ratio.text(2).c_str(), update_ratio.text(2).c_str());
    std::printf("  median/slim idle median  StartEffect %s, DownloadEffect %s\n",
                start_slim_ratio.text(2).c_str(), update_slim_ratio.text(2).c_str());
    std::printf(
        "P3 %d updates a second of %d effects for %d ms (bound: %d queued, one per effect)\n", 1000,
        kEffects, kStreamMs, kEffects);
    std::printf("  updates sent             %s\n", updates.text(0).c_str());
    const char* const roads[2] = {"wheel answering at once", "1 ms a frame           "};
    for (int l = 0; l < 2; ++l) {
        std::printf("  %s  longest queue %s, %s updates reached the wheel, last state there "
                    "%d/%d times\n",
                    roads[l], queue[l].text(0).c_str(), downloads[l].text(0).c_str(), reached[l],
                    repetitions);
    }
    return 0;
}
