#pragma once

#include "vxp_driver/directinput/IDirectInputDevice.hpp"
#include "vxp_driver/messages/Base.hpp"

#include <memory>

namespace Norv::Message::ForceFeedback {

// A DirectInput device arriving (3) or leaving (4). Keeps the device alive
// until the message is handled or dropped; equal for the same device object.
template <std::uint32_t Id>
class ForceFeedbackDevice final : public Base {
public:
    explicit ForceFeedbackDevice(std::shared_ptr<DirectInput::IDirectInputDevice> device)
        : Base(Id), device_(std::move(device)) {}

    const std::shared_ptr<DirectInput::IDirectInputDevice>& device() const { return device_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->device_ == device_;
    }

private:
    const std::shared_ptr<DirectInput::IDirectInputDevice> device_;
};

using DirectInputDeviceArrival = ForceFeedbackDevice<id_of(MessageId::DirectInputDeviceArrival)>;
using DirectInputDeviceRemoval = ForceFeedbackDevice<id_of(MessageId::DirectInputDeviceRemoval)>;

} // namespace Norv::Message::ForceFeedback
