/*
 * Dispatches each message the driver thread takes to the wheel registry. handle switches on the
 * message id, checks with dynamic_cast that the object is of the matching kind, finds the wheel by
 * serial and calls it. Effect sends go through the answer window without waiting. Each synchronous
 * query first settles that window, so its reply follows every send already made. Ids the switch
 * does not name fall to the layout pass, which tries each display layout's support id and set id
 * in turn.
 */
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

namespace FF = Message::ForceFeedback;

// Null when the message's dynamic type is not Kind, so a message whose id and object disagree is
// dropped rather than misread.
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
    // The work runs only when the message is of Kind and the registry has a wheel for its serial.
    // Otherwise the message is dropped silently.
    if (auto* kind = as<Kind>(message)) {
        if (auto wheel = wheels_.findWheel(kind->serial())) {
            work(*kind, *wheel);
        }
    }
}

template <std::size_t... Layouts>
bool MessageHandlers::handle_layout(Message::Base& message, std::index_sequence<Layouts...>) {
    // Tries layout 0, then 1, and so on up to DisplayLayoutCount - 1. The || fold stops at the
    // first layout that claims the message.
    return (handle_layout<static_cast<Portix::DisplayLayout>(Layouts)>(message) || ...);
}

template <Portix::DisplayLayout Layout>
bool MessageHandlers::handle_layout(Message::Base& message) {
    using Portix::DisplayLayout;
    using Portix::IWheel;
    // A support query is answered only after the kept answer is settled, so the wheel has handled
    // every earlier send before it is asked.
    if (message.id() == Message::id_of(Message::support_message(Layout))) {
        answers_.settle();
        if (auto* kind = as<Message::Display::IsLayoutSupported<Layout>>(message)) {
            const auto wheel = wheels_.findWheel(kind->serial());
            // Answers false, not nothing, when no wheel has the serial.
            kind->answer().set_value(wheel && wheel->displayIsLayoutSupported(Layout));
        }
        return true;
    }
    // Neither this layout's support id nor its set id: the next layout gets its turn.
    if (message.id() != Message::id_of(Message::set_message(Layout))) {
        return false;
    }
    // Layouts A and B have messages of their own whose payload the wheel does not need. Every
    // other layout hands its layout data from SetLayoutOf.
    if constexpr (Layout == DisplayLayout::A) {
        with_wheel<Message::DisplaySetLayoutA>(
            message, [](auto&, IWheel& wheel) { wheel.displaySetLayoutA(); });
    } else if constexpr (Layout == DisplayLayout::B) {
        with_wheel<Message::DisplaySetLayoutB>(
            message, [](auto&, IWheel& wheel) { wheel.displaySetLayoutB(); });
    } else {
        with_wheel<Message::Display::SetLayoutOf<Layout>>(
            message, [](auto& m, IWheel& wheel) { wheel.displaySetLayout(m.layout()); });
    }
    // Claimed even when no wheel or a wrong kind dropped the work, so no later layout is tried for
    // this id.
    return true;
}

bool MessageHandlers::handle(Message::Base& message) {
    using Message::MessageId;
    using Portix::IWheel;
    switch (static_cast<MessageId>(message.id())) {
    case MessageId::Quit:
        // False, which ends the loop, only when the Quit id comes with a Quit object. A mismatched
        // object keeps the thread running.
        return as<Message::Quit>(message) == nullptr;
    case MessageId::RunLoop:
        if (auto* kind = as<Message::Portix::RunLoop>(message)) {
            // Runs the run loop's job here, on the driver thread, under the id the run loop
            // delivered.
            run_job_(kind->job_id());
        }
        break;
    case MessageId::DirectInputDeviceArrival:
        if (auto* kind = as<FF::DirectInputDeviceArrival>(message)) {
            // Only devices with an external id are registered. Null devices and devices without
            // one are ignored, on removal as on arrival.
            if (kind->device() && kind->device()->info().has_external_id()) {
                wheels_.addDirectInputDevice(kind->device());
            }
        }
        break;
    case MessageId::DirectInputDeviceRemoval:
        if (auto* kind = as<FF::DirectInputDeviceRemoval>(message)) {
            if (kind->device() && kind->device()->info().has_external_id()) {
                wheels_.removeDirectInputDevice(kind->device());
            }
        }
        break;
    case MessageId::ResetAllEffects:
        with_wheel<Message::ResetAllEffects>(message,
                                             [](auto&, IWheel& wheel) { wheel.resetAllEffects(); });
        break;
    case MessageId::UpdateEffect:
        with_wheel<FF::UpdateEffect>(message, [this](auto& m, IWheel& wheel) {
            // Does not wait for this send. The window waits for the previous answer and keeps this
            // one, so at most one update is outstanding while the next message is taken.
            answers_.admit(wheel.sendEffectUpdate(m.handle()));
        });
        break;
    case MessageId::UpdateEffectState:
        with_wheel<FF::UpdateEffectState>(message, [this](auto& m, IWheel& wheel) {
            answers_.admit(wheel.sendEffectState(m.handle()));
        });
        break;
    case MessageId::DestroyEffect:
        with_wheel<FF::DestroyEffect>(
            message, [](auto& m, IWheel& wheel) { wheel.destroyEffect(m.handle()); });
        break;
    case MessageId::UpdateGlobalGain:
        with_wheel<FF::UpdateGlobalGain>(
            message, [](auto& m, IWheel& wheel) { wheel.setGlobalGain(m.gain()); });
        break;
    case MessageId::LedPlay:
        if (auto* kind = as<Message::Led::Play>(message)) {
            // take_rpm empties the message's rpm. A message without one is dropped before the
            // wheel is looked up.
            if (const auto rpm = kind->take_rpm()) {
                if (auto wheel = wheels_.findWheel(kind->serial())) {
                    wheel->playLeds(*rpm);
                }
            }
        }
        break;
    case MessageId::LedDirect:
        with_wheel<Message::Led::Direct>(message, [](auto& m, IWheel& wheel) {
            // An empty value list sends nothing to the wheel.
            if (!m.values().empty()) {
                wheel.setLedsDirect(m.kind(), m.values());
            }
        });
        break;
    case MessageId::SetWheelAperture:
        with_wheel<Message::Aperture::SetWheelAperture>(
            message, [](auto& m, IWheel& wheel) { wheel.setWheelAperture(m.range()); });
        break;
    case MessageId::GetWheelAperture:
        // Settled before the read, so the aperture reported follows every send already made.
        answers_.settle();
        // Without a value the promise stays unanswered: the caller learns it
        // when the message is deleted.
        with_wheel<Message::Aperture::GetWheelAperture>(message, [](auto& m, IWheel& wheel) {
            const auto answer = wheel.getWheelAperture();
            // Only a uint32_t alternative in the result gives a value.
            if (const auto* range = std::get_if<std::uint32_t>(&answer)) {
                m.answer().set_value(*range);
            }
        });
        break;
    case MessageId::DisplayIsSupported:
        answers_.settle();
        if (auto* kind = as<Message::Display::IsDisplaySupported>(message)) {
            const auto wheel = wheels_.findWheel(kind->serial());
            // False when no wheel has the serial.
            kind->answer().set_value(wheel && wheel->displayIsSupported());
        }
        break;
    case MessageId::DisplaySetIdle:
        with_wheel<Message::DisplaySetIdle>(message,
                                            [](auto&, IWheel& wheel) { wheel.displaySetIdle(); });
        break;
    default:
        // Ids outside the switch go to the layout tables. An id no layout claims is dropped, and
        // the thread keeps running.
        handle_layout(message, std::make_index_sequence<Portix::DisplayLayoutCount>{});
        break;
    }
    return true;
}

} // namespace Norv::ForceFeedback
