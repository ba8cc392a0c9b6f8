#include "vxp_driver/thread/MessageHandlers.hpp"

#include "vxp_driver/messages/DeviceId.hpp"
#include "vxp_driver/messages/DeviceIdAndEffectId.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"
#include "vxp_driver/messages/DisplaySetLayout.hpp"
#include "vxp_driver/messages/ForceFeedbackDevice.hpp"
#include "vxp_driver/messages/GetWheelAperture.hpp"
#include "vxp_driver/messages/LedDirect.hpp"
#include "vxp_driver/messages/LedPlay.hpp"
#include "vxp_driver/messages/RunLoop.hpp"
#include "vxp_driver/messages/SetWheelAperture.hpp"
#include "vxp_driver/messages/Simple.hpp"
#include "vxp_driver/messages/UpdateGlobalGain.hpp"

namespace Norv::ForceFeedback {
namespace {

using Wheel::EscapeCommands;
namespace FF = Message::ForceFeedback;

template <class Kind>
Kind* as(Message::Base& message) {
    return dynamic_cast<Kind*>(&message);
}

} // namespace

MessageHandlers::MessageHandlers(Portix::IWheelRegistry& wheels,
                                 std::function<void(unsigned)> run_job)
    : wheels_(wheels), run_job_(std::move(run_job)) {}

template <class Kind, class Work>
void MessageHandlers::with_wheel(Message::Base& message, Work work) {
    if (auto* kind = as<Kind>(message)) {
        if (auto wheel = wheels_.findWheel(kind->serial())) {
            work(*kind, *wheel);
        }
    }
}

template <std::uint32_t Id>
void MessageHandlers::answer_layout_support(Message::Base& message, Portix::DisplayLayout layout) {
    if (auto* kind = as<Message::Display::IsSupported<Id>>(message)) {
        const auto wheel = wheels_.findWheel(kind->serial());
        kind->answer().set_value(wheel && wheel->displayIsLayoutSupported(layout));
    }
}

template <std::uint32_t Id, class Layout>
void MessageHandlers::set_layout(Message::Base& message) {
    with_wheel<Message::Display::SetLayout<Id, Layout>>(
        message, [](auto& m, Portix::IWheel& wheel) { wheel.displaySetLayout(m.layout()); });
}

bool MessageHandlers::handle(Message::Base& message) {
    using Portix::DisplayLayout;
    using Portix::IWheel;
    switch (message.id()) {
    case 1:
        return as<Message::Quit>(message) == nullptr;
    case Message::Portix::RunLoop::Id:
        if (auto* kind = as<Message::Portix::RunLoop>(message)) {
            run_job_(kind->job_id());
        }
        break;
    case 3:
        if (auto* kind = as<FF::DirectInputDeviceArrival>(message)) {
            if (kind->device() && kind->device()->info().has_external_id()) {
                wheels_.addDirectInputDevice(kind->device());
            }
        }
        break;
    case 4:
        if (auto* kind = as<FF::DirectInputDeviceRemoval>(message)) {
            if (kind->device() && kind->device()->info().has_external_id()) {
                wheels_.removeDirectInputDevice(kind->device());
            }
        }
        break;
    case 5:
        with_wheel<Message::ResetAllEffects>(message,
                                             [](auto&, IWheel& wheel) { wheel.resetAllEffects(); });
        break;
    case 6:
        with_wheel<FF::UpdateEffect>(
            message, [](auto& m, IWheel& wheel) { wheel.updateEffect(m.handle()); });
        break;
    case 8:
        with_wheel<FF::UpdateEffectState>(
            message, [](auto& m, IWheel& wheel) { wheel.updateEffectState(m.handle()); });
        break;
    case 9:
        with_wheel<FF::DestroyEffect>(
            message, [](auto& m, IWheel& wheel) { wheel.destroyEffect(m.handle()); });
        break;
    case FF::UpdateGlobalGain::Id:
        with_wheel<FF::UpdateGlobalGain>(
            message, [](auto& m, IWheel& wheel) { wheel.setGlobalGain(m.gain()); });
        break;
    case Message::Led::Play::Id:
        if (auto* kind = as<Message::Led::Play>(message)) {
            if (const auto rpm = kind->take_rpm()) {
                if (auto wheel = wheels_.findWheel(kind->serial())) {
                    wheel->playLeds(*rpm);
                }
            }
        }
        break;
    case Message::Led::Direct::Id:
        with_wheel<Message::Led::Direct>(message, [](auto& m, IWheel& wheel) {
            if (!m.values().empty()) {
                wheel.setLedsDirect(m.kind(), m.values());
            }
        });
        break;
    case Message::Aperture::SetWheelAperture::Id:
        with_wheel<Message::Aperture::SetWheelAperture>(
            message, [](auto& m, IWheel& wheel) { wheel.setWheelAperture(m.range()); });
        break;
    case Message::Aperture::GetWheelAperture::Id:
        // Without a value the promise stays unanswered: the caller learns it
        // when the message is deleted.
        with_wheel<Message::Aperture::GetWheelAperture>(message, [](auto& m, IWheel& wheel) {
            const auto answer = wheel.getWheelAperture();
            if (const auto* range = std::get_if<std::uint32_t>(&answer)) {
                m.answer().set_value(*range);
            }
        });
        break;
    case 15:
        if (auto* kind = as<Message::Display::IsSupported<15>>(message)) {
            const auto wheel = wheels_.findWheel(kind->serial());
            kind->answer().set_value(wheel && wheel->displayIsSupported());
        }
        break;
    case 16:
        with_wheel<Message::DisplaySetIdle>(message,
                                            [](auto&, IWheel& wheel) { wheel.displaySetIdle(); });
        break;
    case 17:
        answer_layout_support<17>(message, DisplayLayout::A);
        break;
    case 18:
        answer_layout_support<18>(message, DisplayLayout::B);
        break;
    case 19:
        answer_layout_support<19>(message, DisplayLayout::C);
        break;
    case 20:
        answer_layout_support<20>(message, DisplayLayout::D);
        break;
    case 21:
        answer_layout_support<21>(message, DisplayLayout::E);
        break;
    case 22:
        answer_layout_support<22>(message, DisplayLayout::F);
        break;
    case 23:
        answer_layout_support<23>(message, DisplayLayout::G);
        break;
    case 24:
        answer_layout_support<24>(message, DisplayLayout::H);
        break;
    case 25:
        answer_layout_support<25>(message, DisplayLayout::I);
        break;
    case 26:
        answer_layout_support<26>(message, DisplayLayout::J);
        break;
    case 27:
        with_wheel<Message::DisplaySetLayoutA>(
            message, [](auto&, IWheel& wheel) { wheel.displaySetLayoutA(); });
        break;
    case 28:
        with_wheel<Message::DisplaySetLayoutB>(
            message, [](auto&, IWheel& wheel) { wheel.displaySetLayoutB(); });
        break;
    case 29:
        set_layout<29, EscapeCommands::LayoutC>(message);
        break;
    case 30:
        set_layout<30, EscapeCommands::LayoutD>(message);
        break;
    case 31:
        set_layout<31, EscapeCommands::LayoutE>(message);
        break;
    case 32:
        set_layout<32, EscapeCommands::LayoutF>(message);
        break;
    case 33:
        set_layout<33, EscapeCommands::LayoutG>(message);
        break;
    case 34:
        set_layout<34, EscapeCommands::LayoutH>(message);
        break;
    case 35:
        set_layout<35, EscapeCommands::LayoutI>(message);
        break;
    case 36:
        set_layout<36, EscapeCommands::LayoutJ>(message);
        break;
    default:
        break;
    }
    return true;
}

} // namespace Norv::ForceFeedback
