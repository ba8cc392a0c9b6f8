#pragma once

// Joins one submodule's crash report from the chunks that the device hands out
// one request at a time, until it answers with an empty chunk. Each chunk is
// asked for only after the previous one has arrived, so the report keeps the
// device's order; a device that repeats itself or never ends its report is
// stopped by the size limit instead of growing the report without bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"
#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"

namespace portix {

class MemfaultReportCollector : public std::enable_shared_from_this<MemfaultReportCollector> {
public:
    // The largest report the host takes in. Crash reports of the devices that
    // carry this feature are a few kilobytes to some tens of kilobytes; 256 KiB
    // leaves room and caps what one device can make the host hold.
    static constexpr std::size_t kMaxReportBytes = 256 * 1024;

    // The report of submodule `index`: its chunks joined in the order they came.
    // A chunk that would take the report past `max_bytes` fails the result with
    // PortixExceptionWrongSize and nothing more is asked; a failed chunk
    // request fails it with that request's exception. Nothing of a failed
    // report is handed out.
    static future<std::vector<Byte>> collect(std::shared_ptr<IFeature0103Memfault> feature,
                                             std::uint8_t index,
                                             std::size_t max_bytes = kMaxReportBytes);

    MemfaultReportCollector(std::shared_ptr<IFeature0103Memfault> feature, std::uint8_t index,
                            std::size_t max_bytes);

private:
    void fetch_more();
    void request_one();
    void on_chunk(future<IIFeature0103Memfault::ChunkData> chunk);

    const std::shared_ptr<IFeature0103Memfault> feature_;
    const std::uint8_t index_;
    const std::size_t max_bytes_;
    promise<std::vector<Byte>> done_;

    std::mutex report_mutex_; // guards every member below
    std::vector<Byte> report_;
    // A chunk that arrives while fetch_more is still issuing the previous
    // request (a reply completed at once) asks for the next one through
    // again_, so a long report is fetched in a loop, not by recursion.
    bool fetching_ = false;
    bool again_ = false;
};

} // namespace portix
