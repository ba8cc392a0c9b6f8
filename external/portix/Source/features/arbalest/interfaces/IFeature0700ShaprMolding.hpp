#pragma once

#include <array>
#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Earbud molding (Arbalest 0x0700): sets and reads the device's molding
// preparation mode, starts a molding run with five parameter bytes, and passes
// on the device's molding halts. Values travel unchanged; the device gives
// them their meaning.
class IIFeature0700ShaprMolding {
public:
    // The device's mode number, passed on without a range check.
    enum class MoldingPrepModeState : std::uint8_t {};

    // Halt event bytes 0 and 1, in payload order.
    using HaltValue = std::array<std::uint8_t, 2>;
    using MoldingParams = std::array<std::uint8_t, 5>;

    class MoldingHaltEvent {
    public:
        virtual void onMoldingHaltEvent(HaltValue /*value*/) {}
        virtual ~MoldingHaltEvent() = default;
    };

    virtual ~IIFeature0700ShaprMolding() = default;
    virtual future<void> SetMoldingPrepMode(std::uint8_t mode) = 0;
    // An empty reply reads as mode 0.
    virtual future<MoldingPrepModeState> GetMoldingPrepMode() = 0;
    // Goes out on the function of SetMoldingPrepMode; the device tells the two
    // apart by the number of parameter bytes.
    virtual future<void> StartMolding(const MoldingParams& params) = 0;
};

class IFeature0700ShaprMolding : public IIFeature0700ShaprMolding,
                                 public Producer<IIFeature0700ShaprMolding::MoldingHaltEvent> {
public:
    ~IFeature0700ShaprMolding() override = default;
};

} // namespace portix
