/*
 * Serves each submodule's pending crash report to the host in chunks, one chunk per request, and
 * is registered on a simulated device through install. Function 0 lists which submodules still
 * have bytes to send. Function 1 returns the next chunk of one report, prefixed by its 16-bit
 * big-endian length. announce pushes the same list as event 0. The per-submodule byte and chunk
 * counters and the overall chunk count are the shared state. handle and announce read and change
 * them only under reports_mutex_.
 */
#include "tests/sim/SimArbalestMemfault.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

SimArbalestMemfault::SimArbalestMemfault(SimulatedVxpDevice& device, Options options)
    : device_(device), options_(std::move(options)), sent_bytes_(options_.reports.size(), 0),
      sent_chunks_(options_.reports.size(), 0) {}

std::shared_ptr<SimArbalestMemfault> SimArbalestMemfault::install(SimulatedVxpDevice& device,
                                                                  Options options) {
    auto memfault = std::make_shared<SimArbalestMemfault>(device, std::move(options));
    const auto existing = device.index_of(kFeatureId);
    // When the device already lists 0x0103, its existing index is reused, so installing twice adds
    // no second table entry.
    memfault->feature_index_ = existing ? *existing : device.add_feature(kFeatureId);
    // The lambda holds a shared_ptr copy, so the object lives as long as the device keeps the
    // handler.
    device.set_handler(kFeatureId, [memfault](const FeatureRequest& request) {
        return memfault->handle(request);
    });
    return memfault;
}

std::size_t SimArbalestMemfault::chunks_sent() const {
    std::lock_guard lock(reports_mutex_);
    return chunks_sent_;
}

// Callers must hold reports_mutex_. The list is [count, then one byte per submodule], where 1
// means unsent bytes remain, so an empty report shows 0 from the start.
Bytes SimArbalestMemfault::submodule_list() const {
    Bytes list{static_cast<std::uint8_t>(options_.reports.size())};
    for (std::size_t k = 0; k < options_.reports.size(); ++k) {
        list.push_back(sent_bytes_[k] < options_.reports[k].size() ? 1 : 0);
    }
    return list;
}

void SimArbalestMemfault::announce() {
    Bytes list;
    {
        std::lock_guard lock(reports_mutex_);
        list = submodule_list();
    }
    // The list is copied under the lock and queued after it is released, so the device is never
    // called with reports_mutex_ held.
    device_.queue_notification(feature_index_, 0, list);
}

FeatureReply SimArbalestMemfault::handle(const FeatureRequest& request) {
    std::lock_guard lock(reports_mutex_);
    switch (request.function) {
    case 0:
        return FeatureReply::payload(submodule_list());
    case 1: {
        // Byte 0 of the params picks the submodule.
        const std::size_t k = byte_at(request.params, 0);
        if (k >= options_.reports.size()) {
            return FeatureReply::error(frames::arbalest::kInvalidParam);
        }
        const Bytes& report = options_.reports[k];
        // Chunk numbers count from 0. With oversized_from = 1 and a 30-byte report, the first
        // chunk is 14 bytes and the second is min(40, 16) = 16 bytes.
        const std::size_t size = sent_chunks_[k] >= options_.oversized_from
                                     ? options_.oversized_chunk
                                     : options_.chunk_size;
        // Once a report is drained, n is 0 and the reply is just the length bytes 00 00.
        const std::size_t n = std::min(size, report.size() - sent_bytes_[k]);
        // The reply carries what fits into its report; the length tells all n.
        Bytes chunk{static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        const auto from = report.begin() + static_cast<std::ptrdiff_t>(sent_bytes_[k]);
        chunk.insert(chunk.end(), from, from + static_cast<std::ptrdiff_t>(n));
        sent_bytes_[k] += n;
        // Empty chunks do not count, so chunks_sent() counts only chunks that carried data.
        if (n > 0) {
            ++sent_chunks_[k];
            ++chunks_sent_;
        }
        return FeatureReply::payload(chunk);
    }
    default:
        return FeatureReply::error(frames::arbalest::kInvalidFunctionId);
    }
}

} // namespace ffbtest
