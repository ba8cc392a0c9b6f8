/*
 * Runs the chunk loop behind collect. A shared collector is made, the caller gets the promise's
 * future, and fetch_more starts one request. Each arriving chunk goes to on_chunk, which appends
 * it and asks for the next. The promise is settled once an empty chunk, an oversized chunk or a
 * failed request ends the report. Each pending request's continuation holds a shared_ptr, which
 * keeps the collector alive between chunks.
 */
#include "features/arbalest/MemfaultReportCollector.hpp"

#include <exception>
#include <utility>

#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"

namespace portix {

MemfaultReportCollector::MemfaultReportCollector(std::shared_ptr<IFeature0103Memfault> feature,
                                                 std::uint8_t index, std::size_t max_bytes)
    : feature_(std::move(feature)), index_(index), max_bytes_(max_bytes) {}

future<std::vector<Byte>>
MemfaultReportCollector::collect(std::shared_ptr<IFeature0103Memfault> feature, std::uint8_t index,
                                 std::size_t max_bytes) {
    auto collector =
        std::make_shared<MemfaultReportCollector>(std::move(feature), index, max_bytes);
    // The future is taken before the first request, so it exists before any reply that completes
    // inside fetch_more can settle the promise.
    auto report = collector->done_.get_future();
    collector->fetch_more();
    return report;
}

void MemfaultReportCollector::fetch_more() {
    {
        std::lock_guard lock(report_mutex_);
        if (fetching_) {
            again_ = true;
            return;
        }
        fetching_ = true;
    }
    for (;;) {
        request_one();
        std::lock_guard lock(report_mutex_);
        // If a chunk arrived during request_one, it set again_ instead of recursing, and this loop
        // issues the next request.
        if (!again_) {
            fetching_ = false;
            return;
        }
        again_ = false;
    }
}

void MemfaultReportCollector::request_one() {
    auto chunk = feature_->getMemfaultChunks(index_);
    chunk.via(immediate_executor());
    chunk
        .then(
            [self = shared_from_this()](future<IIFeature0103Memfault::ChunkData> arrived) {
                self->on_chunk(std::move(arrived));
            },
            "joining MemfaultReportCollector chunk")
        .ignore();
}

void MemfaultReportCollector::on_chunk(future<IIFeature0103Memfault::ChunkData> chunk) {
    std::vector<Byte> bytes;
    try {
        bytes = chunk.get().bytes;
    } catch (...) {
        done_.set_exception(std::current_exception());
        return;
    }
    enum class Next { More, Whole, TooLarge } next = Next::More;
    std::vector<Byte> whole;
    {
        std::lock_guard lock(report_mutex_);
        if (bytes.empty()) {
            next = Next::Whole;
            whole = std::move(report_);
        } else if (bytes.size() > max_bytes_ - report_.size()) {
            next = Next::TooLarge;
            report_ = {};
        } else {
            report_.insert(report_.end(), bytes.begin(), bytes.end());
        }
    }
    // The promise's own continuations may run here: not under the lock.
    switch (next) {
    case Next::More:
        fetch_more();
        break;
    case Next::Whole:
        done_.set_value(std::move(whole));
        break;
    case Next::TooLarge:
        done_.set_exception(std::make_exception_ptr(
            PortixExceptionWrongSize("crash report larger than the host takes in")));
        break;
    }
}

} // namespace portix
