// The onboard-profile memory of a simulated gaming mouse (0x8100): sectors of
// a fixed size, read in 16-byte blocks at an offset and written in a start,
// blocks, end sequence, plus onboard mode, the active profile and its
// resolution with their notifications. Requests that would reach outside a
// sector are answered with the device's argument errors, as firmware does.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

struct OnboardProfilesOptions {
    std::uint16_t sector_count = 4;
    std::uint16_t sector_size = 40;
    std::uint8_t profile_count = 3;
};

class SimOnboardProfiles {
public:
    static constexpr std::uint16_t kFeatureId = 0x8100;
    static constexpr std::size_t kBlock = 16;

    explicit SimOnboardProfiles(OnboardProfilesOptions options);

    FeatureReply handle(const FeatureRequest& request);

    Bytes sector(std::uint16_t index) const;
    void set_sector(std::uint16_t index, Bytes bytes);
    // Writes finished with MemoryWriteEnd.
    int committed_writes() const;

private:
    struct PendingWrite {
        std::uint16_t sector = 0;
        std::uint16_t offset = 0;
        std::uint16_t length = 0;
        Bytes received;
    };

    FeatureReply read(const FeatureRequest& request);
    FeatureReply start_write(const FeatureRequest& request);
    FeatureReply write_block(const FeatureRequest& request);
    FeatureReply end_write();
    bool fits(std::uint16_t sector, std::size_t offset, std::size_t length) const;

    const OnboardProfilesOptions options_;
    mutable std::mutex memory_mutex_; // guards every member below
    std::vector<Bytes> sectors_;
    std::optional<PendingWrite> pending_;
    int committed_ = 0;
    bool onboard_ = true;
    std::uint16_t active_profile_ = 1;
    std::uint8_t resolution_ = 2;
};

// Adds 0x8100 to the device's feature table and answers it.
std::shared_ptr<SimOnboardProfiles> install_onboard_profiles(SimulatedVxpDevice& device,
                                                             OnboardProfilesOptions options = {});

} // namespace ffbtest
