/*
 * Builds fixed-layout radio test requests for eight device functions numbered 0 to 7. Each public
 * call first checks its channel and selector arguments and returns false before any I/O if they
 * are refused. It then packs its arguments with helpers that mask each argument to a byte and
 * write wider values big-endian. Finally it sends through run, which makes sure the feature is
 * configured before the request goes out.
 */
#include "features/power_lighting/Feature1890RfTest.hpp"

#include <cstdint>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Channels 0 to 78 inclusive are accepted.
constexpr unsigned kHighestChannel = 78;
constexpr int kRefusedSelector = 16;

// The unsigned cast turns a negative channel into a huge value, so -1 becomes 4294967295 and fails
// the same test as 79.
bool channel_ok(int channel) {
    return static_cast<std::uint32_t>(channel) <= kHighestChannel;
}

// Keeps only the low 8 bits, so 0x1FF becomes 0xFF.
Byte b(int value) {
    return static_cast<Byte>(value & 0xFF);
}

// Appends the high byte first, so 0x1234 appends 12 then 34.
void put16(std::vector<Byte>& params, int value) {
    params.push_back(b(value >> 8));
    params.push_back(b(value));
}

// [value32 BE32, byte4, channel, selector, byte7]: the head of functions 0, 5, 6.
std::vector<Byte> long_head(int value32, int byte4, int channel, int selector, int byte7) {
    // The first four bytes are filled big-endian, so 0x01020304 gives 01 02 03 04; the four single
    // bytes follow, making 8.
    std::vector<Byte> params(4);
    payload::put_be32(params, 0, static_cast<std::uint32_t>(value32));
    params.insert(params.end(), {b(byte4), b(channel), b(selector), b(byte7)});
    return params;
}

// The 13 bytes of functions 0 and 5.
std::vector<Byte> thirteen(int value32, int byte4, int channel, int selector, int byte7, int byte8,
                           int value16, int byte11, int byte12) {
    // 8 head bytes, then byte8, a 2-byte word and two bytes, for 13 in all.
    auto params = long_head(value32, byte4, channel, selector, byte7);
    params.push_back(b(byte8));
    put16(params, value16);
    params.insert(params.end(), {b(byte11), b(byte12)});
    return params;
}

// The 6 bytes of functions 1, 2 and 7.
std::vector<Byte> six(int channel, int selector, int value16, int byte4, int byte5) {
    // Channel and selector, then a 2-byte word and two bytes, for 6 in all.
    std::vector<Byte> params{b(channel), b(selector)};
    put16(params, value16);
    params.insert(params.end(), {b(byte4), b(byte5)});
    return params;
}

// The 8 bytes of functions 3 and 4.
std::vector<Byte> eight(int channel, int channel2, int selector, int byte3, int byte4, int byte5,
                        int value16) {
    // Six single bytes followed by a 2-byte word, for 8 in all.
    std::vector<Byte> params{b(channel), b(channel2), b(selector), b(byte3), b(byte4), b(byte5)};
    put16(params, value16);
    return params;
}

} // namespace

Feature1890RfTest::Feature1890RfTest(int feature_id, int feature_index,
                                     std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::optional<std::vector<Byte>> Feature1890RfTest::run(int function, std::vector<Byte> params,
                                                        std::size_t min_length) {
    // A failed configuration returns nothing and sends no request.
    if (!ensure_configured()) {
        return std::nullopt;
    }
    return kit::request(
        *this, {.function = function, .params = std::move(params), .min_length = min_length});
}

bool Feature1890RfTest::RfTestFunction0(int value32, int byte4, int channel, int selector,
                                        int byte7, int byte8, int value16, int byte11, int byte12,
                                        int* result) {
    // A refused channel or selector returns false without configuring or sending anything.
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    // This is the only function that asks for a minimum reply, 2 bytes, because it reads a result.
    const auto p = run(
        0, thirteen(value32, byte4, channel, selector, byte7, byte8, value16, byte11, byte12), 2);
    if (!p) {
        return false;
    }
    // The result is the first two reply bytes read big-endian, so 00 2A gives 42.
    kit::output(result, payload::be16(*p, 0));
    return true;
}

bool Feature1890RfTest::RfTestFunction1(int channel, int selector, int value16, int byte4,
                                        int byte5) {
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    return run(1, six(channel, selector, value16, byte4, byte5)).has_value();
}

bool Feature1890RfTest::RfTestFunction2(int channel, int selector, int value16, int byte4,
                                        int byte5) {
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    return run(2, six(channel, selector, value16, byte4, byte5)).has_value();
}

bool Feature1890RfTest::RfTestFunction3(int channel, int channel2, int selector, int byte3,
                                        int byte4, int byte5, int value16) {
    // Functions 3 and 4 take two channels, and both must fall in range.
    if (!channel_ok(channel) || !channel_ok(channel2) || selector == kRefusedSelector) {
        return false;
    }
    return run(3, eight(channel, channel2, selector, byte3, byte4, byte5, value16)).has_value();
}

bool Feature1890RfTest::RfTestFunction4(int channel, int channel2, int selector, int byte3,
                                        int byte4, int byte5, int value16) {
    if (!channel_ok(channel) || !channel_ok(channel2) || selector == kRefusedSelector) {
        return false;
    }
    return run(4, eight(channel, channel2, selector, byte3, byte4, byte5, value16)).has_value();
}

bool Feature1890RfTest::RfTestFunction5(int value32, int byte4, int channel, int selector,
                                        int byte7, int byte8, int value16, int byte11, int byte12) {
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    return run(5,
               thirteen(value32, byte4, channel, selector, byte7, byte8, value16, byte11, byte12))
        .has_value();
}

bool Feature1890RfTest::RfTestFunction6(int value32, int byte4, int channel, int selector,
                                        int byte7, int value16, int byte10) {
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    // Function 6 uses the 8-byte head, then a word and one byte, for 11 bytes in all.
    auto params = long_head(value32, byte4, channel, selector, byte7);
    put16(params, value16);
    params.push_back(b(byte10));
    return run(6, std::move(params)).has_value();
}

bool Feature1890RfTest::RfTestFunction7(int channel, int selector, int value16, int byte4,
                                        int byte5) {
    if (!channel_ok(channel) || selector == kRefusedSelector) {
        return false;
    }
    return run(7, six(channel, selector, value16, byte4, byte5)).has_value();
}

} // namespace portix
