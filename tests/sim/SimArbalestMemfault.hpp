// The crash-report chunk feature (Arbalest 0x0103) of the simulated device: one
// pending crash report per submodule, handed out a chunk per request
// ([16-bit length, bytes]) and then an empty chunk once drained. A device whose
// chunks are larger than one report carries can be set up from some chunk on:
// the report then cuts those chunks short while their length still claims the
// whole chunk.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimArbalestMemfault {
public:
    static constexpr std::uint16_t kFeatureId = 0x0103;

    struct Options {
        // One pending report per submodule; an empty one has nothing to send.
        std::vector<Bytes> reports;
        // Report bytes per chunk; 14 fill one long report.
        std::size_t chunk_size = 14;
        // From this chunk of a report on (0 first), chunks of oversized_chunk
        // bytes, more than one long report carries.
        std::size_t oversized_from = SIZE_MAX;
        std::size_t oversized_chunk = 40;
    };

    static std::shared_ptr<SimArbalestMemfault> install(SimulatedVxpDevice& device,
                                                        Options options);
    SimArbalestMemfault(SimulatedVxpDevice& device, Options options);

    std::uint8_t feature_index() const { return feature_index_; }
    // The device announces which submodules have chunks (event 0).
    void announce();
    // Chunks handed out so far, over all submodules.
    std::size_t chunks_sent() const;

    FeatureReply handle(const FeatureRequest& request);

private:
    Bytes submodule_list() const;

    SimulatedVxpDevice& device_;
    std::uint8_t feature_index_ = 0;
    const Options options_;

    mutable std::mutex reports_mutex_;     // guards every member below
    std::vector<std::size_t> sent_bytes_;  // per submodule
    std::vector<std::size_t> sent_chunks_; // per submodule
    std::size_t chunks_sent_ = 0;
};

inline std::shared_ptr<SimArbalestMemfault>
install_arbalest_memfault(SimulatedVxpDevice& device, SimArbalestMemfault::Options options) {
    return SimArbalestMemfault::install(device, std::move(options));
}

} // namespace ffbtest
