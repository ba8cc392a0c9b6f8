#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
#include <windows.h>

#include <dinput.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Norv::Wheel {

// Escape payloads are laid out for the calling process: pointers and the
// caller's string objects are smaller in a 32-bit caller.
enum class EscapeLayout { Pointer64, Pointer32 };

inline constexpr EscapeLayout native_escape_layout =
    sizeof(void*) == 8 ? EscapeLayout::Pointer64 : EscapeLayout::Pointer32;

// The vendor escape commands of the wheels: a table of handlers and the
// decoder that checks a DIEFFESCAPE block and calls the handler of its
// command. Drivers fill the slots once, before the first Escape arrives.
class EscapeCommands {
public:
    struct Rpm {
        float rpm;
        float first_led_rpm;
        float red_line_rpm;
    };
    // values points into the caller's memory and holds count entries.
    struct LedConfig {
        std::uint8_t mode;
        std::size_t count;
        const std::uint32_t* values;
    };
    // Only the low byte of each reaches the caller.
    struct LedCaps {
        std::uint32_t led_count;
        std::uint32_t led_format;
    };
    struct LayoutC {
        float level;
    };
    struct LayoutD {
        float level1;
        float level2;
        std::string text;
    };
    struct LayoutE {
        float level1;
        float level2;
        std::string text1;
        std::string text2;
    };
    struct LayoutF {
        std::string text1;
        std::string text2;
    };
    struct LayoutG {
        std::string text1;
        std::string text2;
    };
    struct LayoutH {
        std::string text1;
        std::string text2;
    };
    struct LayoutI {
        std::string text1;
        std::string text2;
        std::string text3;
        std::string text4;
    };
    struct LayoutJ {
        std::string text1;
        std::string text2;
        std::string text3;
        std::string text4;
    };

    // The longest display text a block may carry. A text reaches the wheel
    // with a one-byte length; a string object claiming far more is damaged,
    // and copying it would allocate and read whatever it claims.
    static constexpr std::uint64_t max_display_text = 4096;

    EscapeCommands() = default;
    // Moves every slot and leaves the source's slots empty.
    EscapeCommands(EscapeCommands&& other) noexcept;
    EscapeCommands& operator=(EscapeCommands&& other) noexcept;

    // False for anything malformed, unknown, unanswered or without a handler;
    // the output buffer is written only on success. Handler exceptions pass.
    bool decode(const DIEFFESCAPE* escape, EscapeLayout layout = native_escape_layout) const;

    std::function<bool(const Rpm&)> playLed;
    std::function<bool(const LedConfig&)> setLedDirect;
    std::function<std::optional<LedCaps>()> getLedCaps;
    std::function<std::optional<double>()> getWheelAperture;
    std::function<bool(double)> setWheelAperture;
    std::function<bool()> displayIsSupported;
    std::function<bool()> displaySetIdle;
    std::function<bool()> displayIsLayoutASupported;
    std::function<bool()> displayIsLayoutBSupported;
    std::function<bool()> displayIsLayoutCSupported;
    std::function<bool()> displayIsLayoutDSupported;
    std::function<bool()> displayIsLayoutESupported;
    std::function<bool()> displayIsLayoutFSupported;
    std::function<bool()> displayIsLayoutGSupported;
    std::function<bool()> displayIsLayoutHSupported;
    std::function<bool()> displayIsLayoutISupported;
    std::function<bool()> displayIsLayoutJSupported;
    std::function<bool()> displaySetLayoutA;
    std::function<bool()> displaySetLayoutB;
    std::function<bool(const LayoutC&)> displaySetLayoutC;
    std::function<bool(const LayoutD&)> displaySetLayoutD;
    std::function<bool(const LayoutE&)> displaySetLayoutE;
    std::function<bool(const LayoutF&)> displaySetLayoutF;
    std::function<bool(const LayoutG&)> displaySetLayoutG;
    std::function<bool(const LayoutH&)> displaySetLayoutH;
    std::function<bool(const LayoutI&)> displaySetLayoutI;
    std::function<bool(const LayoutJ&)> displaySetLayoutJ;

private:
    bool decode_display(const DIEFFESCAPE& escape, EscapeLayout layout) const;
};

} // namespace Norv::Wheel
