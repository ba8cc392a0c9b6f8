#pragma once

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Do-not-disturb (Arbalest 0x0631): the device's do-not-disturb switch, bit 0
// of one byte on the wire. The switch lives in the device; setting it tells no
// subscriber, only the device's own report does.
class IIFeature0631OndraDoNotDisturb {
public:
    class Report {
    public:
        virtual void onDoNotDisturbChanged(bool /*on*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature0631OndraDoNotDisturb() = default;
    // An empty reply fails with CommandResponseTooShort.
    virtual future<bool> GetDoNotDisturbState() = 0;
    virtual future<void> SetDoNotDisturbState(bool on) = 0;
};

class IFeature0631OndraDoNotDisturb : public IIFeature0631OndraDoNotDisturb,
                                      public Producer<IIFeature0631OndraDoNotDisturb::Report> {
public:
    ~IFeature0631OndraDoNotDisturb() override = default;
};

} // namespace portix
