// Costs of the runtime's hand-offs, each beside the bare mechanism it builds
// on, and the heap allocations of a continuation step and of a notified
// subscriber. Run with --benchmark_counters_tabular=true; add
// --benchmark_repetitions=N for steadier figures. The "ratio" and "allocs"
// lines printed at the end use the median over the repetitions.
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/runloop_executor.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Allocations made by the calling thread; read around a measured loop.
thread_local std::uint64_t thread_allocations = 0;

// Counts every request on the calling thread before allocating, so a request that fails still
// counts. A zero size becomes 1 so each call returns a distinct pointer. Over-aligned requests go
// to std::aligned_alloc, whose size must be a multiple of the alignment: 10 bytes at alignment 64
// rounds to (10 + 63) / 64 * 64 = 64.
void* counted_allocation(std::size_t size, std::size_t alignment) {
    ++thread_allocations;
    if (size == 0) {
        size = 1;
    }
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    // A replaced operator new must never return null, so exhaustion is reported by throwing.
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

// The process's allocator counts what it hands out; the array and nothrow
// forms of the library forward to these.
void* operator new(std::size_t size) {
    // Plain new asks for the default alignment, so it always takes the malloc path.
    return counted_allocation(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted_allocation(size, static_cast<std::size_t>(alignment));
}
// std::free releases both malloc and aligned_alloc memory, so every delete form can share it
// whatever the alignment.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}

using namespace portix;

namespace {

using bench_clock = std::chrono::steady_clock;

double elapsed_ns(bench_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(bench_clock::now() - start).count();
}

// Per-operation figures of one run, as counters the reporter collects:
// `ops_per_iteration` operations (steps, subscribers) make one iteration.
void report(benchmark::State& state, double total_ns, std::uint64_t allocations,
            double ops_per_iteration) {
    // Divides the run's totals by the operations it performed. For example, BM_Notify/8 over 1000
    // iterations counts 8000 operations. A run with no iterations gets no counters instead of a
    // division by zero.
    const double ops = static_cast<double>(state.iterations()) * ops_per_iteration;
    if (ops <= 0.0) {
        return;
    }
    state.counters["ns_per_op"] = benchmark::Counter(total_ns / ops);
    state.counters["allocs_per_op"] = benchmark::Counter(static_cast<double>(allocations) / ops);
}

// Baseline: a mutex + condition variable hand-off to a second thread and back.
void BM_Baseline_MutexCvHandOff(benchmark::State& state) {
    // One iteration is one full round trip: the bench thread raises `request` and the peer answers
    // with `reply`. Both threads wait on the same condition variable, so each side uses notify_all
    // to be sure the other one wakes.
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
    // thread_allocations is thread_local, so this counts only the bench thread's allocations, not
    // the peer's. The snapshot comes after the peer starts, so creating the thread is left out.
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        std::unique_lock lock(m);
        request = true;
        cv.notify_all();
        cv.wait(lock, [&] { return reply; });
        reply = false;
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, 1);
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
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        // get() blocks until the job has run on the queue's worker, so each iteration covers both
        // the post and the execution.
        q.async([] {}, "bench").get();
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, 1);
}

// Baseline: a direct call through std::function.
void BM_Baseline_DirectCall(benchmark::State& state) {
    int counter = 0;
    // The std::function is built before the allocation snapshot, so any allocation it makes stays
    // out of the count.
    std::function<void()> f = [&counter] { ++counter; };
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        f();
        benchmark::DoNotOptimize(counter);
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, 1);
}

// A chain of 100 continuations on the immediate executor, per step (the
// promise and the final get are spread over the 100 steps).
void BM_Continuations_Chain100(benchmark::State& state) {
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        // Each iteration builds a fresh promise and chain, so the promise's own cost is included
        // and divided over the 100 steps.
        promise<int> p;
        future<int> f = p.get_future();
        for (int i = 0; i < 100; ++i) {
            // Each step replaces `f` with the future of its continuation and adds 1, so the chain
            // turns the 0 set below into 100.
            f = f.via(immediate_executor())
                    .then([](future<int> src) { return src.get() + 1; }, "bench step");
        }
        p.set_value(0);
        benchmark::DoNotOptimize(f.get());
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, 100);
}

// A one-event interface for Producer and Subscriber; the default onTick does nothing.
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
    // The subscriber count comes from the Arg values registered below: 1, 8 or 64.
    const auto n = static_cast<int>(state.range(0));
    auto producer = std::make_shared<Producer<IIBench::Tick>>();
    std::vector<std::unique_ptr<bench_subscriber>> subs;
    for (int i = 0; i < n; ++i) {
        subs.push_back(std::make_unique<bench_subscriber>());
        subs.back()->subscribe(producer, immediate_executor());
    }
    // Subscribing happens before the snapshot, so the counters show only the cost of notify
    // itself.
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        // The callback runs once per subscriber, which is why the figures are divided by n.
        producer->notify([](IIBench::Tick* s) { s->onTick(1); }, "Bench::Tick::onTick");
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, n);
}

// Post to a run loop pumped by a second thread, wait for the job to run.
void BM_Runloop_RoundTrip(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    std::deque<unsigned> inbox;
    bool quit = false;
    runloop_executor loop;
    // The run loop hands each job id to this delivery callback. The callback queues the id for the
    // owner thread, which then calls run(id).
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
            // The owner leaves only once `quit` is set and the inbox is empty, so any id that was
            // already delivered still runs.
            if (inbox.empty()) {
                return;
            }
            const unsigned id = inbox.front();
            inbox.pop_front();
            // The mutex is released around run(id), so delivery can push further ids while a job
            // runs.
            lock.unlock();
            loop.run(id);
            lock.lock();
        }
    });
    const auto allocations = thread_allocations;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        loop.async([] {}, "bench").get();
    }
    report(state, elapsed_ns(start), thread_allocations - allocations, 1);
    {
        std::lock_guard lock(m);
        quit = true;
    }
    cv.notify_one();
    owner.join();
}

// The hand-off benchmarks mostly wait on other threads, so wall time is measured; CPU time of the
// bench thread would hide the waiting.
BENCHMARK(BM_Baseline_MutexCvHandOff)->UseRealTime();
BENCHMARK(BM_JobQueue_PostToRun)->UseRealTime();
BENCHMARK(BM_Runloop_RoundTrip)->UseRealTime();
BENCHMARK(BM_Baseline_DirectCall);
BENCHMARK(BM_Continuations_Chain100);
// Each Arg becomes the run's args string, giving keys such as "BM_Notify/8".
BENCHMARK(BM_Notify)->Arg(1)->Arg(8)->Arg(64);

// The console output, plus the counters of every repetition by benchmark
// (function name and arguments, e.g. "BM_Notify/8").
class median_reporter : public benchmark::ConsoleReporter {
public:
    // The console output is passed through unchanged; the counters are also kept so main can
    // compute ratios after all runs finish.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                key += "/" + run.run_name.args;
            }
            // Single repetitions are reported as they are; with
            // --benchmark_report_aggregates_only only the aggregates come.
            const bool repetition = run.run_type == Run::RT_Iteration;
            // Only the median aggregate is kept. The mean and standard deviation aggregates are
            // skipped.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!repetition && !median) {
                continue;
            }
            for (const auto& [counter, value] : run.counters) {
                // Per-repetition values and median aggregates go to separate tables, so median_of
                // can prefer the raw repetitions.
                auto& slot = repetition ? repetitions_[key][counter] : medians_[key][counter];
                slot.push_back(value.value);
            }
        }
    }

    // Median of the repetitions of `counter` of `key`; negative when absent.
    double median_of(const std::string& key, const std::string& counter) const {
        // Falls back to the reported medians when only aggregates arrived. Even counts average the
        // middle pair: {4, 1, 3, 2} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
        std::vector<double> values = lookup(repetitions_, key, counter);
        if (values.empty()) {
            values = lookup(medians_, key, counter);
        }
        if (values.empty()) {
            // The counters are never negative, so -1 cannot be mistaken for a measured value.
            return -1.0;
        }
        std::sort(values.begin(), values.end());
        const std::size_t mid = values.size() / 2;
        return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
    }

private:
    using table = std::map<std::string, std::map<std::string, std::vector<double>>>;

    static std::vector<double> lookup(const table& t, const std::string& key,
                                      const std::string& counter) {
        auto row = t.find(key);
        if (row == t.end()) {
            return {};
        }
        auto cell = row->second.find(counter);
        // Returns a copy, so median_of can sort it without changing the stored repetitions.
        return cell == row->second.end() ? std::vector<double>{} : cell->second;
    }

    table repetitions_;
    table medians_;
};

void print_ratio(const median_reporter& r, const char* label, const std::string& measured,
                 const std::string& baseline) {
    const double m = r.median_of(measured, "ns_per_op");
    const double b = r.median_of(baseline, "ns_per_op");
    // A missing figure or a zero baseline prints nothing rather than a meaningless or infinite
    // ratio.
    if (m < 0.0 || b <= 0.0) {
        return;
    }
    std::printf("ratio  %-46s %10.1f ns / %8.1f ns = %8.1fx\n", label, m, b, m / b);
}

void print_allocations(const median_reporter& r, const char* label, const std::string& measured) {
    // A median of zero allocations is still printed; only a missing benchmark is skipped.
    const double a = r.median_of(measured, "allocs_per_op");
    if (a < 0.0) {
        return;
    }
    std::printf("allocs %-46s %10.2f\n", label, a);
}

} // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags the library recognises from argv. Anything left over is
    // reported and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    median_reporter reporter;
    // The custom reporter must see every run, so the ratio and allocation lines can only be
    // printed after all benchmarks have finished.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nmedians over the repetitions:\n");
    // These keys must match the registered function names and args exactly; a mismatch makes the
    // line silently disappear.
    print_ratio(reporter, "job queue post-to-run vs mutex+cv hand-off", "BM_JobQueue_PostToRun",
                "BM_Baseline_MutexCvHandOff");
    print_ratio(reporter, "run-loop round trip vs mutex+cv hand-off", "BM_Runloop_RoundTrip",
                "BM_Baseline_MutexCvHandOff");
    print_ratio(reporter, "continuation step (chain of 100) vs call", "BM_Continuations_Chain100",
                "BM_Baseline_DirectCall");
    print_ratio(reporter, "notify, 1 subscriber, per subscriber vs call", "BM_Notify/1",
                "BM_Baseline_DirectCall");
    print_ratio(reporter, "notify, 8 subscribers, per subscriber vs call", "BM_Notify/8",
                "BM_Baseline_DirectCall");
    print_ratio(reporter, "notify, 64 subscribers, per subscriber vs call", "BM_Notify/64",
                "BM_Baseline_DirectCall");
    print_allocations(reporter, "per continuation step (chain of 100)",
                      "BM_Continuations_Chain100");
    print_allocations(reporter, "per subscriber, notify to 1", "BM_Notify/1");
    print_allocations(reporter, "per subscriber, notify to 8", "BM_Notify/8");
    print_allocations(reporter, "per subscriber, notify to 64", "BM_Notify/64");
    print_allocations(reporter, "per job queue post-to-run", "BM_JobQueue_PostToRun");
    return 0;
}
