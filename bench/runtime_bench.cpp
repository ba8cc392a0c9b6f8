// Costs of the runtime's hand-offs, each beside the bare mechanism it builds
// on. Run with --benchmark_counters_tabular=true; the "ratio" lines printed at
// the end divide each measurement by its baseline.
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/runloop_executor.hpp"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace portix;

namespace {

// Mean nanoseconds per iteration of each benchmark, for the ratio lines.
std::map<std::string, double>& results() {
    static std::map<std::string, double> r;
    return r;
}

void record(benchmark::State& state, const std::string& name, double total_ns) {
    if (state.iterations() > 0) {
        results()[name] = total_ns / static_cast<double>(state.iterations());
    }
}

using bench_clock = std::chrono::steady_clock;

double elapsed_ns(bench_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(bench_clock::now() - start).count();
}

// Baseline: a mutex + condition variable hand-off to a second thread and back.
void BM_Baseline_MutexCvHandOff(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    bool request = false, reply = false, quit = false;
    std::thread peer([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return request || quit; });
            if (quit) {
                return;
            }
            request = false;
            reply = true;
            cv.notify_all();
        }
    });
    const auto start = bench_clock::now();
    for (auto _ : state) {
        std::unique_lock lock(m);
        request = true;
        cv.notify_all();
        cv.wait(lock, [&] { return reply; });
        reply = false;
    }
    record(state, "handoff", elapsed_ns(start));
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_all();
    peer.join();
}

// Post to a single-worker job queue and wait until the job has run.
void BM_JobQueue_PostToRun(benchmark::State& state) {
    job_queue q("bench queue", 0, 1, 0);
    const auto start = bench_clock::now();
    for (auto _ : state) {
        q.async([] {}, "bench").get();
    }
    record(state, "job_queue", elapsed_ns(start));
}

// Baseline: a direct call through std::function.
void BM_Baseline_DirectCall(benchmark::State& state) {
    int counter = 0;
    std::function<void()> f = [&counter] { ++counter; };
    const auto start = bench_clock::now();
    for (auto _ : state) {
        f();
        benchmark::DoNotOptimize(counter);
    }
    record(state, "direct", elapsed_ns(start));
}

// A chain of 100 continuations on the immediate executor.
void BM_Continuations_Chain100(benchmark::State& state) {
    const auto start = bench_clock::now();
    for (auto _ : state) {
        promise<int> p;
        future<int> f = p.get_future();
        for (int i = 0; i < 100; ++i) {
            f = f.via(immediate_executor())
                    .then([](future<int> src) { return src.get() + 1; }, "bench step");
        }
        p.set_value(0);
        benchmark::DoNotOptimize(f.get());
    }
    record(state, "chain100", elapsed_ns(start) / 100.0);
    state.counters["per_step_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class IIBench {
public:
    class Tick {
    public:
        virtual void onTick(int) {}
        virtual ~Tick() = default;
    };
};

class bench_subscriber : public Subscriber<IIBench::Tick> {
public:
    void onTick(int v) override { sum += v; }
    long sum = 0;
};

// notify to N subscribers on the immediate executor, per subscriber.
void BM_Notify(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    auto producer = std::make_shared<Producer<IIBench::Tick>>();
    std::vector<std::unique_ptr<bench_subscriber>> subs;
    for (int i = 0; i < n; ++i) {
        subs.push_back(std::make_unique<bench_subscriber>());
        subs.back()->subscribe(producer, immediate_executor());
    }
    const auto start = bench_clock::now();
    for (auto _ : state) {
        producer->notify([](IIBench::Tick* s) { s->onTick(1); }, "Bench::Tick::onTick");
    }
    record(state, "notify" + std::to_string(n), elapsed_ns(start) / n);
}

// Post to a run loop pumped by a second thread, wait for the job to run.
void BM_Runloop_RoundTrip(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<unsigned> inbox;
    bool quit = false;
    runloop_executor loop;
    loop.set_delivery([&](unsigned id) {
        {
            std::lock_guard lock(m);
            inbox.push_back(id);
        }
        cv.notify_one();
    });
    std::thread owner([&] {
        std::unique_lock lock(m);
        for (;;) {
            cv.wait(lock, [&] { return quit || !inbox.empty(); });
            if (inbox.empty()) {
                return;
            }
            const unsigned id = inbox.front();
            inbox.pop_front();
            lock.unlock();
            loop.run(id);
            lock.lock();
        }
    });
    const auto start = bench_clock::now();
    for (auto _ : state) {
        loop.async([] {}, "bench").get();
    }
    record(state, "runloop", elapsed_ns(start));
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_one();
    owner.join();
}

BENCHMARK(BM_Baseline_MutexCvHandOff)->UseRealTime();
BENCHMARK(BM_JobQueue_PostToRun)->UseRealTime();
BENCHMARK(BM_Runloop_RoundTrip)->UseRealTime();
BENCHMARK(BM_Baseline_DirectCall);
BENCHMARK(BM_Continuations_Chain100);
BENCHMARK(BM_Notify)->Arg(1)->Arg(8)->Arg(64);

void print_ratio(const char* label, const std::string& measured, const std::string& baseline) {
    const auto& r = results();
    auto m = r.find(measured);
    auto b = r.find(baseline);
    if (m == r.end() || b == r.end() || b->second <= 0.0) {
        return;
    }
    std::printf("ratio %-40s %10.1f ns / %8.1f ns = %8.1fx\n", label, m->second, b->second,
                m->second / b->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n");
    print_ratio("job queue post-to-run vs mutex+cv hand-off", "job_queue", "handoff");
    print_ratio("run-loop round trip vs mutex+cv hand-off", "runloop", "handoff");
    print_ratio("continuation step (chain of 100) vs call", "chain100", "direct");
    print_ratio("notify, 1 subscriber, per subscriber vs call", "notify1", "direct");
    print_ratio("notify, 8 subscribers, per subscriber vs call", "notify8", "direct");
    print_ratio("notify, 64 subscribers, per subscriber vs call", "notify64", "direct");
    return 0;
}
