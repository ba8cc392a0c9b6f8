#pragma once

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Bluetooth gaming mode (Arbalest 0x030A): the device's gaming-mode switch,
// bit 0 of one byte on the wire. The switch lives in the device; setting it
// tells no subscriber, only the device's own report does.
class IIFeature030ABTGamingMode {
public:
    class Report {
    public:
        virtual void onGamingModeStateChanged(bool /*on*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature030ABTGamingMode() = default;
    // An empty reply fails with CommandResponseTooShort.
    virtual future<bool> getGamingMode() = 0;
    virtual future<void> setGamingMode(bool on) = 0;
};

class IFeature030ABTGamingMode : public IIFeature030ABTGamingMode,
                                 public Producer<IIFeature030ABTGamingMode::Report> {
public:
    ~IFeature030ABTGamingMode() override = default;
};

} // namespace portix
