// A DirectInput device as the driver thread sees it.
#pragma once

#include "vxp_driver/directinput/EffectStore.hpp"
#include "vxp_driver/directinput/IDirectInputDevice.hpp"

#include <memory>

namespace ffbtest::vxp {

// A DirectInput device with its own effect store. Leaving the thread argument empty gives a store
// that changes records but posts nothing.
class FakeDirectInputDevice : public Norv::DirectInput::IDirectInputDevice {
public:
    FakeDirectInputDevice(std::uint32_t serial, Norv::DirectInput::DeviceInfo info,
                          std::weak_ptr<Norv::DirectInput::IEffectMessages> thread = {})
        : serial_(serial), info_(std::move(info)), effects_(std::move(thread)) {
        // Gives the store the device's serial, so its messages carry it.
        effects_.set_serial_number(serial);
    }

    std::uint32_t serial_number() const override { return serial_; }
    Norv::DirectInput::DeviceInfo info() const override { return info_; }
    Norv::DirectInput::EffectStore& effects() override { return effects_; }
    // Two devices are the same only if their serial, external id, interface path and instance GUID
    // all match.
    bool same_device(const Norv::DirectInput::IDirectInputDevice& other) const override {
        const auto theirs = other.info();
        return serial_ == other.serial_number() && info_.external_id == theirs.external_id &&
               info_.interface_path == theirs.interface_path &&
               IsEqualGUID(info_.instance, theirs.instance);
    }

private:
    std::uint32_t serial_;
    Norv::DirectInput::DeviceInfo info_;
    Norv::DirectInput::EffectStore effects_;
};

} // namespace ffbtest::vxp
