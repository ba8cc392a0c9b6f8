#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Crash-report chunks (Arbalest 0x0103): the device's crash and debug data,
// which its firmware hands out as opaque chunks for the crash-report service.
// One request yields at most one chunk; the feature neither loops nor joins
// chunks (MemfaultReportCollector does). The device announces debug chunks
// with its submodule list.
class IIFeature0103Memfault {
public:
    struct SubmoduleInfo {
        // One entry per submodule, in the device's order.
        std::vector<bool> submodules;
    };
    struct ChunkData {
        std::vector<Byte> bytes;
    };

    class Event {
    public:
        virtual void onMemfaultDebugChunksAvailable(const SubmoduleInfo& /*info*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0103Memfault() = default;
    // [count N, N entry bytes]; fails with std::out_of_range when the reply
    // holds fewer entries than its count.
    virtual future<SubmoduleInfo> getSubmoduleInfo() = 0;
    // [16-bit length L, L chunk bytes]; an empty chunk for L = 0, a failure
    // with std::out_of_range when the reply holds fewer than L bytes.
    virtual future<ChunkData> getMemfaultChunks(std::uint8_t index) = 0;
};

class IFeature0103Memfault : public IIFeature0103Memfault,
                             public Producer<IIFeature0103Memfault::Event> {
public:
    ~IFeature0103Memfault() override = default;
};

} // namespace portix
