#pragma once

#include "vxp_driver/directinput/DisplayLayout.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Norv::Message {

// The id of every message kind; the driver thread chooses the handler by it.
// 7 names no kind.
enum class MessageId : std::uint32_t {
    Quit = 1,
    RunLoop = 2,
    DirectInputDeviceArrival = 3,
    DirectInputDeviceRemoval = 4,
    ResetAllEffects = 5,
    UpdateEffect = 6,
    UpdateEffectState = 8,
    DestroyEffect = 9,
    UpdateGlobalGain = 10,
    LedPlay = 11,
    LedDirect = 12,
    SetWheelAperture = 13,
    GetWheelAperture = 14,
    DisplayIsSupported = 15,
    DisplaySetIdle = 16,
    DisplayIsLayoutASupported = 17,
    DisplayIsLayoutBSupported = 18,
    DisplayIsLayoutCSupported = 19,
    DisplayIsLayoutDSupported = 20,
    DisplayIsLayoutESupported = 21,
    DisplayIsLayoutFSupported = 22,
    DisplayIsLayoutGSupported = 23,
    DisplayIsLayoutHSupported = 24,
    DisplayIsLayoutISupported = 25,
    DisplayIsLayoutJSupported = 26,
    DisplaySetLayoutA = 27,
    DisplaySetLayoutB = 28,
    DisplaySetLayoutC = 29,
    DisplaySetLayoutD = 30,
    DisplaySetLayoutE = 31,
    DisplaySetLayoutF = 32,
    DisplaySetLayoutG = 33,
    DisplaySetLayoutH = 34,
    DisplaySetLayoutI = 35,
    DisplaySetLayoutJ = 36,
};

// The number a message carries for its kind.
constexpr std::uint32_t id_of(MessageId id) {
    return static_cast<std::uint32_t>(id);
}

using LayoutMessages = std::array<MessageId, Portix::DisplayLayoutCount>;

// The query whether the wheel supports each display layout, A to J.
inline constexpr LayoutMessages LayoutSupportMessages{
    MessageId::DisplayIsLayoutASupported, MessageId::DisplayIsLayoutBSupported,
    MessageId::DisplayIsLayoutCSupported, MessageId::DisplayIsLayoutDSupported,
    MessageId::DisplayIsLayoutESupported, MessageId::DisplayIsLayoutFSupported,
    MessageId::DisplayIsLayoutGSupported, MessageId::DisplayIsLayoutHSupported,
    MessageId::DisplayIsLayoutISupported, MessageId::DisplayIsLayoutJSupported};

// The message that shows each display layout, A to J.
inline constexpr LayoutMessages LayoutSetMessages{
    MessageId::DisplaySetLayoutA, MessageId::DisplaySetLayoutB, MessageId::DisplaySetLayoutC,
    MessageId::DisplaySetLayoutD, MessageId::DisplaySetLayoutE, MessageId::DisplaySetLayoutF,
    MessageId::DisplaySetLayoutG, MessageId::DisplaySetLayoutH, MessageId::DisplaySetLayoutI,
    MessageId::DisplaySetLayoutJ};

// A table runs through consecutive ids, in layout order.
constexpr bool consecutive(const LayoutMessages& messages) {
    for (std::size_t i = 1; i < messages.size(); ++i) {
        if (id_of(messages[i]) != id_of(messages[0]) + i) {
            return false;
        }
    }
    return true;
}
static_assert(consecutive(LayoutSupportMessages) && consecutive(LayoutSetMessages));

constexpr MessageId support_message(Portix::DisplayLayout layout) {
    return LayoutSupportMessages[static_cast<std::size_t>(layout)];
}

constexpr MessageId set_message(Portix::DisplayLayout layout) {
    return LayoutSetMessages[static_cast<std::size_t>(layout)];
}

} // namespace Norv::Message
