/*
 * Reads and writes a wheel's RPM LED patterns and their names through five numbered functions of
 * one feature. GetInfo fetches the pattern counts, the name limit, the value format and the LED
 * count. GetPattern, SetPattern and SetPatternName each call GetInfo first and use those numbers
 * to check, size or encode their own request. Pattern values pass through led_format: they are
 * packed after an index and option byte when sent and unpacked from the answer's tail when read.
 * Names travel as a length byte followed by the raw characters.
 */
#include "features/wheel/Feature807BRpmLedPattern.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/wheel/LedValueFormat.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetPattern = 1;
constexpr int kSetPattern = 2;
constexpr int kGetPatternName = 3;
constexpr int kSetPatternName = 4;

constexpr std::size_t kInfoLength = 5;
// Pattern and name answers: a byte not used, the option or length byte, then
// the values or the name.
constexpr std::size_t kHeader = 2;

// Accepts every index from zero up to and including the sum of the two pattern counts, so with
// counts 4 and 2 the indices 0 through 6 pass.
bool valid_index(const RpmLedPatternInfo& info, std::uint8_t index) {
    return index <= info.patternCount1 + info.patternCount2;
}

} // namespace

Feature807BRpmLedPattern::Feature807BRpmLedPattern(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature807BRpmLedPattern::GetInfo(RpmLedPatternInfo* info) {
    if (info == nullptr) {
        return false;
    }
    // Marked cacheable, since GetPattern, SetPattern and SetPatternName each call this before
    // their own request.
    const auto p = kit::request(
        *this, {.function = kGetInfo, .cache_mode = kit::kCacheable, .min_length = kInfoLength});
    if (!p) {
        return false;
    }
    info->patternCount1 = payload::u8(*p, 0);
    info->patternCount2 = payload::u8(*p, 1);
    info->maxNameLength = payload::u8(*p, 2);
    info->format = payload::u8(*p, 3);
    info->ledCount = payload::u8(*p, 4);
    return true;
}

bool Feature807BRpmLedPattern::GetPattern(std::uint8_t index, std::uint8_t* option,
                                          std::vector<int>* values) {
    RpmLedPatternInfo info;
    // An unknown format is refused before any pattern request goes out, because neither the size
    // check nor the unpacking can work without it.
    if (option == nullptr || values == nullptr || !GetInfo(&info) ||
        !led_format::known(info.format)) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetPattern, .params = {index}, .min_length = kHeader + 1});
    if (!p) {
        return false;
    }
    // Everything after the two header bytes, so a 16-byte answer leaves 14 bytes of encoded
    // values.
    const auto encoded = payload::tail(*p, kHeader);
    // The wheel's own LED count must fit the answer that carries the values.
    if (led_format::encoded_size(info.format, info.ledCount) > encoded.size()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    *option = payload::u8(*p, 1);
    led_format::unpack(info.format, info.ledCount, *values, encoded);
    return true;
}

bool Feature807BRpmLedPattern::SetPattern(std::uint8_t index, std::uint8_t option,
                                          const std::vector<int>& values) {
    RpmLedPatternInfo info;
    if (!GetInfo(&info) || !valid_index(info, index) || !led_format::known(info.format)) {
        return false;
    }
    // The index and option lead the request, and pack appends the values after them in the wheel's
    // format for its LED count.
    std::vector<Byte> params{index, option};
    led_format::pack(info.format, info.ledCount, params, values);
    return kit::request(*this, {.function = kSetPattern, .params = std::move(params)}).has_value();
}

bool Feature807BRpmLedPattern::GetPatternName(std::uint8_t index, std::string* name) {
    if (name == nullptr) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetPatternName, .params = {index}, .min_length = kHeader});
    if (!p) {
        return false;
    }
    const std::size_t length = payload::u8(*p, 1);
    // The length byte is checked against what actually follows the header. A 16-byte answer holds
    // at most 14 name bytes, so a length of 20 fails, while a length of 5 copies bytes 2 through
    // 6.
    if (length > p->size() - kHeader) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    name->assign(p->begin() + kHeader, p->begin() + static_cast<std::ptrdiff_t>(kHeader + length));
    return true;
}

bool Feature807BRpmLedPattern::SetPatternName(std::uint8_t index, const std::string& name) {
    RpmLedPatternInfo info;
    if (!GetInfo(&info) || !valid_index(info, index) || name.size() > info.maxNameLength) {
        return false;
    }
    // The length byte is the name's size, already capped at the wheel's maxNameLength, and the
    // characters follow with no terminator.
    std::vector<Byte> params{index, static_cast<Byte>(name.size())};
    params.insert(params.end(), name.begin(), name.end());
    return kit::request(*this, {.function = kSetPatternName, .params = std::move(params)})
        .has_value();
}

} // namespace portix
