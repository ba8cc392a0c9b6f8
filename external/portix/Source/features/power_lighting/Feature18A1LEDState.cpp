/*
 * Reads and writes a set of LED flags packed into 5 wire bytes. Two getter functions share
 * GetFlags, which requires a 5-byte reply and decodes it with Unpack. SetLedFlags encodes the
 * flags with Pack. Both directions use position, so the wire layout is defined in one place.
 */
#include "features/power_lighting/Feature18A1LEDState.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers; the two getters differ only in which of 0 or 1 they send.
constexpr int kGetFlags0 = 0;
constexpr int kGetFlags1 = 1;
constexpr int kSetFlags = 2;
constexpr std::size_t kPacked = 5;

// Wire byte and bit of flag n.
std::pair<std::size_t, unsigned> position(std::size_t n) {
    // Examples: n=3 maps to byte 0 bit 3, n=6 to byte 2 bit 0, n=13 to byte 2 bit 7, n=14 to byte
    // 3 bit 0, and n=29 to byte 4 bit 7.
    if (n < 6) {
        return {0, static_cast<unsigned>(n)};
    }
    return {2 + (n - 6) / 8, static_cast<unsigned>((n - 6) % 8)};
}

} // namespace

Feature18A1LEDState::Feature18A1LEDState(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::vector<Byte> Feature18A1LEDState::Pack(const LedFlags& flags) {
    // Byte 1 is never written here, so it always goes out as zero.
    std::vector<Byte> bytes(kPacked, Byte{0});
    for (std::size_t n = 0; n < flags.flags.size(); ++n) {
        if (flags.flags[n]) {
            const auto [byte, bit] = position(n);
            bytes[byte] = static_cast<Byte>(bytes[byte] | (1u << bit));
        }
    }
    return bytes;
}

IFeature18A1LEDState::LedFlags Feature18A1LEDState::Unpack(const std::vector<Byte>& bytes) {
    LedFlags flags;
    for (std::size_t n = 0; n < flags.flags.size(); ++n) {
        const auto [byte, bit] = position(n);
        flags.flags[n] = (payload::u8(bytes, byte) & (1u << bit)) != 0;
    }
    return flags;
}

bool Feature18A1LEDState::GetFlags(int function, LedFlags* flags) {
    // The 5-byte minimum covers every byte that position can return for flags up to 29.
    const auto p = kit::request(*this, {.function = function, .min_length = kPacked});
    if (!p) {
        return false;
    }
    kit::output(flags, Unpack(*p));
    return true;
}

bool Feature18A1LEDState::GetLedFlags0(LedFlags* flags) {
    return GetFlags(kGetFlags0, flags);
}

bool Feature18A1LEDState::GetLedFlags1(LedFlags* flags) {
    return GetFlags(kGetFlags1, flags);
}

bool Feature18A1LEDState::SetLedFlags(const LedFlags* flags) {
    // A null flags pointer sends a default-constructed LedFlags instead of failing.
    return kit::request(*this, {.function = kSetFlags, .params = Pack(flags ? *flags : LedFlags{})})
        .has_value();
}

} // namespace portix
