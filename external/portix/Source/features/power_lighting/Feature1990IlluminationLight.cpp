/*
 * Controls an illumination light: an on/off switch plus two parallel families, brightness and
 * colour temperature, each with an info block, a current value and a table of levels. Public
 * methods are thin wrappers that pick a function number and hand it to one of five private
 * workers. The levels workers page a table through 16-byte blocks of up to seven big-endian
 * entries. A table takes one of two forms: form 1 is three words in one page, and form 2 is a list
 * paged by index. Device events and unexpected replies are republished to Report listeners.
 */
#include "features/power_lighting/Feature1990IlluminationLight.hpp"

#include <algorithm>
#include <cstddef>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers sent as .function; the worker guards compare against the Info and Levels ones
// in pairs.
constexpr int kGetIllumination = 0;
constexpr int kSetIllumination = 1;
constexpr int kGetBrightnessInfo = 2;
constexpr int kGetBrightness = 3;
constexpr int kSetBrightness = 4;
constexpr int kGetBrightnessLevels = 5;
constexpr int kSetBrightnessLevels = 6;
constexpr int kGetColorTemperatureInfo = 7;
constexpr int kGetColorTemperature = 8;
constexpr int kSetColorTemperature = 9;
constexpr int kGetColorTemperatureLevels = 10;
constexpr int kSetColorTemperatureLevels = 11;
constexpr int kGetBrightnessEffectiveMax = 12;

// Every levels page is 16 bytes: a head byte, an index/count byte, then up to seven big-endian
// entries in bytes 2 to 15.
constexpr std::size_t kPageBytes = 16;
constexpr std::size_t kEntriesPerPage = 7;
// Counts and indices travel in 4 bits.
constexpr std::size_t kMostLevels = 15;
// Head byte sent alone by the Send...LevelsFlag methods. Bit 0 is clear, so it is not a form 1
// page, and bits 5-7 are clear, so it lists no entries.
constexpr Byte kLevelsFlag = 0x02;

// True when function equals a or b; the guards use it to hold each worker to its own pair.
bool either(int function, int a, int b) {
    return function == a || function == b;
}

} // namespace

Feature1990IlluminationLight::Feature1990IlluminationLight(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Serves current brightness, colour temperature and effective maximum: a big-endian word in reply
// bytes 0-1, with no guard on function.
bool Feature1990IlluminationLight::read_value(int function, std::uint16_t* value) {
    const auto p = kit::request(*this, {.function = function, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(value, payload::be16(*p, 0));
    return true;
}

// Sends value as two big-endian bytes; only whether a reply came is checked, not its content.
bool Feature1990IlluminationLight::write_value(int function, std::uint16_t value) {
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, value);
    return kit::request(*this, {.function = function, .params = std::move(params)}).has_value();
}

bool Feature1990IlluminationLight::read_info(int function, IlluminationInfo* info) {
    if (!either(function, kGetBrightnessInfo, kGetColorTemperatureInfo)) {
        return false;
    }
    const auto p = kit::request(*this, {.function = function, .min_length = 8});
    if (!p) {
        return false;
    }
    // Reply layout: flag bits 0-3 in byte 0, three big-endian words at bytes 1, 3 and 5, and a
    // count in the low nibble of byte 7. The high nibble of byte 7 and bits 4-7 of byte 0 are
    // dropped.
    const auto bits = payload::u8(*p, 0);
    kit::output(info, IlluminationInfo{
                          .info_word1 = payload::be16(*p, 1),
                          .info_word2 = payload::be16(*p, 3),
                          .info_word3 = payload::be16(*p, 5),
                          .info_count = static_cast<std::uint16_t>(payload::u8(*p, 7) & 0x0F),
                          .info_bit0 = (bits & 0x01) != 0,
                          .info_bit1 = (bits & 0x02) != 0,
                          .info_bit2 = (bits & 0x04) != 0,
                          .info_bit3 = (bits & 0x08) != 0,
                      });
    return true;
}

bool Feature1990IlluminationLight::read_levels(int function, IlluminationLevels* levels) {
    // levels is refused when null because its fields are written directly through the pointer.
    if (!either(function, kGetBrightnessLevels, kGetColorTemperatureLevels) || levels == nullptr) {
        return false;
    }
    // next counts the entries received so far and is sent as the starting index; expected is the
    // list length, fixed by the first page.
    std::size_t next = 0;
    std::size_t expected = 0;
    bool listed = false;
    do {
        // Request byte: next in the high nibble, for example 0x70 to ask for entries from index 7.
        const auto p = kit::request(*this, {.function = function,
                                            .params = {static_cast<Byte>((next << 4) & 0xFF)},
                                            .min_length = kPageBytes});
        if (!p) {
            return false;
        }
        const auto head = payload::u8(*p, 0);
        // Bit 0 of the head marks form 1: the three words sit at bytes 2, 4 and 6, and the answer
        // ends at once, on whichever page it appears.
        if ((head & 0x01) != 0) {
            levels->form = 1;
            levels->level_word1 = payload::be16(*p, 2);
            levels->level_word2 = payload::be16(*p, 4);
            levels->level_word3 = payload::be16(*p, 6);
            return true;
        }
        // Only the first list page sets the length. The resize keeps what the caller's vector held
        // below that length and fills any new slots with 0.
        if (!listed) {
            listed = true;
            expected = payload::u8(*p, 1) & 0x0F;
            levels->levels.resize(expected, 0);
            levels->form = 2;
        }
        // Entry count comes from head bits 5-7 (0 to 7) and the first index from the high nibble
        // of byte 1. For example, head 0x60 with byte 1 0x7A gives three entries starting at index
        // 7 of 10.
        const std::size_t entries = head >> 5;
        const std::size_t first = payload::u8(*p, 1) >> 4;
        // The page header comes from the device: a page that adds nothing
        // would never finish the list, one past its count would write beyond
        // it.
        if ((entries == 0 && next < expected) || first + entries > expected) {
            set_last_error_code(ErrorCode::CommandResponseInvalid);
            return false;
        }
        // Entry j sits at bytes 2+2j; with at most seven entries, the last ends at byte 15, inside
        // the 16-byte minimum.
        for (std::size_t j = 0; j < entries; ++j) {
            levels->levels[first + j] = payload::be16(*p, 2 + 2 * j);
        }
        // Progress counts entries, not positions: the loop ends once as many entries as expected
        // have arrived. An empty list (expected 0) ends after the first page.
        next += entries;
    } while (next < expected);
    return true;
}

// Mirror of read_levels: form 1 goes out as one page, form 2 as consecutive pages of up to seven
// entries, each repeating the total count. Any other form is refused.
bool Feature1990IlluminationLight::write_levels(int function, const IlluminationLevels& levels) {
    if (!either(function, kSetBrightnessLevels, kSetColorTemperatureLevels)) {
        return false;
    }
    std::vector<Byte> page(kPageBytes, Byte{0});
    if (levels.form == 1) {
        // Head 1 marks form 1; bytes 1 and 8-15 stay zero.
        page[0] = 1;
        payload::put_be16(page, 2, levels.level_word1);
        payload::put_be16(page, 4, levels.level_word2);
        payload::put_be16(page, 6, levels.level_word3);
        return kit::request(*this, {.function = function, .params = std::move(page)}).has_value();
    }
    if (levels.form != 2) {
        return false;
    }
    const std::size_t count = levels.levels.size();
    if (count > kMostLevels) {
        // The count and the entry index would wrap in their 4 bits.
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    // Bytes past a shorter last page keep what the page before wrote there.
    for (std::size_t index = 0; index < count;) {
        // Example: 10 levels give pages of 7 then 3, with heads 0xE0 and 0x60 and index/count
        // bytes 0x0A and 0x7A.
        const std::size_t n = std::min(kEntriesPerPage, count - index);
        page[0] = static_cast<Byte>(n << 5);
        page[1] = static_cast<Byte>((index << 4) | (count & 0x0F));
        for (std::size_t i = 0; i < n; ++i) {
            payload::put_be16(page, 2 + 2 * i, levels.levels[index + i]);
        }
        // A failed page stops the upload; pages already sent stay sent.
        if (!kit::request(*this, {.function = function, .params = page})) {
            return false;
        }
        index += n;
    }
    return true;
}

bool Feature1990IlluminationLight::GetIllumination(bool* on) {
    const auto p = kit::request(*this, {.function = kGetIllumination, .min_length = 1});
    if (!p) {
        return false;
    }
    // Any nonzero byte reads as on.
    kit::output(on, payload::u8(*p, 0) != 0);
    return true;
}

bool Feature1990IlluminationLight::SetIllumination(bool on) {
    return kit::request(*this, {.function = kSetIllumination, .params = {Byte(on ? 1 : 0)}})
        .has_value();
}

bool Feature1990IlluminationLight::GetBrightnessInfo(IlluminationInfo* info) {
    return read_info(kGetBrightnessInfo, info);
}

bool Feature1990IlluminationLight::GetBrightness(std::uint16_t* value) {
    return read_value(kGetBrightness, value);
}

bool Feature1990IlluminationLight::SetBrightness(std::uint16_t value) {
    return write_value(kSetBrightness, value);
}

bool Feature1990IlluminationLight::GetBrightnessLevels(IlluminationLevels* levels) {
    return read_levels(kGetBrightnessLevels, levels);
}

bool Feature1990IlluminationLight::SetBrightnessLevels(const IlluminationLevels& levels) {
    return write_levels(kSetBrightnessLevels, levels);
}

// Sends the kLevelsFlag page through the brightness levels set function, carrying no levels.
bool Feature1990IlluminationLight::SendBrightnessLevelsFlag() {
    std::vector<Byte> params(kPageBytes, Byte{0});
    params[0] = kLevelsFlag;
    return kit::request(*this, {.function = kSetBrightnessLevels, .params = std::move(params)})
        .has_value();
}

bool Feature1990IlluminationLight::GetBrightnessEffectiveMax(std::uint16_t* value) {
    return read_value(kGetBrightnessEffectiveMax, value);
}

bool Feature1990IlluminationLight::GetColorTemperatureInfo(IlluminationInfo* info) {
    return read_info(kGetColorTemperatureInfo, info);
}

bool Feature1990IlluminationLight::GetColorTemperature(std::uint16_t* value) {
    return read_value(kGetColorTemperature, value);
}

bool Feature1990IlluminationLight::SetColorTemperature(std::uint16_t value) {
    return write_value(kSetColorTemperature, value);
}

bool Feature1990IlluminationLight::GetColorTemperatureLevels(IlluminationLevels* levels) {
    return read_levels(kGetColorTemperatureLevels, levels);
}

bool Feature1990IlluminationLight::SetColorTemperatureLevels(const IlluminationLevels& levels) {
    return write_levels(kSetColorTemperatureLevels, levels);
}

// Colour temperature counterpart of SendBrightnessLevelsFlag, through its own set function.
bool Feature1990IlluminationLight::SendColorTemperatureLevelsFlag() {
    std::vector<Byte> params(kPageBytes, Byte{0});
    params[0] = kLevelsFlag;
    return kit::request(*this,
                        {.function = kSetColorTemperatureLevels, .params = std::move(params)})
        .has_value();
}

void Feature1990IlluminationLight::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // Every event needs two bytes, so a one-byte event 0 is dropped too, and no last error is set
    // for it.
    if (payload.size() < 2) {
        return;
    }
    // Decoded for every index, though only events 1 to 3 use it.
    const auto value = payload::be16(payload, 0);
    switch (event_index) {
    case 0:
        // Reports on only when byte 0 is exactly 1.
        kit::publish(*this, &Report::onIlluminationChanged,
                     "IFeature1990IlluminationLight::Report::onIlluminationChanged",
                     payload[0] == 1);
        break;
    case 1:
        kit::publish(*this, &Report::onBrightnessChanged,
                     "IFeature1990IlluminationLight::Report::onBrightnessChanged", value);
        break;
    case 2:
        kit::publish(*this, &Report::onColorTemperatureChanged,
                     "IFeature1990IlluminationLight::Report::onColorTemperatureChanged", value);
        break;
    case 3:
        kit::publish(*this, &Report::onBrightnessEffectiveMaxChanged,
                     "IFeature1990IlluminationLight::Report::onBrightnessEffectiveMaxChanged",
                     value);
        break;
    case 4:
        // The clamp event needs a third byte: source in byte 0, big-endian value in bytes 1-2.
        if (payload.size() < 3) {
            return;
        }
        kit::publish(*this, &Report::onBrightnessClamped,
                     "IFeature1990IlluminationLight::Report::onBrightnessClamped",
                     static_cast<BrightnessClampedEventSource>(payload[0]),
                     payload::be16(payload, 1));
        break;
    // Other event indices are ignored.
    default:
        break;
    }
}

void Feature1990IlluminationLight::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                        const std::vector<Byte>&) {
    // The payload is ignored; listeners get only the function and software id, widened to 32 bits.
    kit::publish(*this, &Report::onUnexpectedResponseReceived,
                 "IFeature1990IlluminationLight::Report::onUnexpectedResponseReceived",
                 static_cast<std::uint32_t>(function), static_cast<std::uint32_t>(software_id));
}

} // namespace portix
