// The parts of the FirmwareInfo feature that do no I/O: reply layouts, records,
// text forms and selection rules.

#include <array>
#include <string>

#include "core/Bytes.hpp"
#include "core/LastError.hpp"
#include "features/discovery/Feature0003FirmwareInfo.hpp"
#include "features/framework/PayloadReader.hpp"
#include "features/framework/UnitIdExceptions.hpp"

namespace portix {

namespace {

// Length of one firmware-entity record: type byte, three name bytes, version, build, flags and
// seven extra bytes make 1+3+2+2+1+7 = 16.
constexpr std::size_t kFwInfoLength = 16;
// The serial number occupies the first 12 payload bytes.
constexpr std::size_t kSerialLength = 12;

// Accepts printable ASCII only, from space to tilde; every other byte is replaced wherever text is
// built from reply bytes.
bool printable(std::uint8_t b) {
    return b >= 0x20 && b <= 0x7E;
}

// Builds exactly count characters starting at offset and turns every non-printable byte into a
// space, so the length never depends on the content. A 0 read past the end of a short payload also
// becomes a space.
std::string clean_text(const std::vector<Byte>& p, std::size_t offset, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const auto b = payload::u8(p, offset + i);
        text += printable(b) ? static_cast<char>(b) : ' ';
    }
    return text;
}

// Keeps the low 16 bits and pads to width 4 through format_hex_padded, so version and build texts
// always have four characters.
std::string hex4(std::uint32_t v) {
    return format_hex_padded(v & 0xFFFF, 4);
}

// A string of decimal digits as a number, leading zeros dropped.
unsigned decimal_value(const std::string& digits) {
    unsigned v = 0;
    // Characters other than '0'..'9' are skipped rather than ending the number, so "0a5" yields 5
    // and an empty string yields 0.
    for (const char c : digits) {
        if (c >= '0' && c <= '9') {
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return v;
}

} // namespace

// Reads the entity count from byte 0 and the unit id from big-endian bytes 1..4. Either output may
// be null, and its field is then skipped.
void IFeature0003FirmwareInfo::DecodeEntityCount(const std::vector<Byte>& payload,
                                                 std::uint32_t* entityCount,
                                                 std::uint32_t* unitId) {
    if (entityCount) {
        *entityCount = payload::u8(payload, 0);
    }
    if (unitId) {
        *unitId = payload::be32(payload, 1);
    }
}

// Splits one 16-byte entity record. The low nibble of byte 0 is the type (the high nibble is
// dropped), bytes 1..3 are the name via clean_text, bytes 4..5 and 6..7 are the big-endian version
// and build, byte 8 is the flags and bytes 9..15 are the extra bytes. A null output pointer skips
// its field.
void Feature0003FirmwareInfo::DecodeFwInfo(const std::vector<Byte>& payload, int* type,
                                           std::string* name, std::uint16_t* version,
                                           std::uint16_t* build, int* flags,
                                           std::vector<Byte>* extra) {
    if (type) {
        *type = payload::u8(payload, 0) & 0x0F;
    }
    if (name) {
        name->clear();
        *name = clean_text(payload, 1, 3);
    }
    if (version) {
        *version = payload::be16(payload, 4);
    }
    if (build) {
        *build = payload::be16(payload, 6);
    }
    if (flags) {
        *flags = payload::u8(payload, 8);
    }
    if (extra) {
        *extra = payload::slice(payload, 9, 7);
    }
}

// Produces the same text as FwInfoText, reading straight from the payload with DecodeFwInfo's
// offsets. For example, type byte 0x10, name "MPO", version 0x0123 and build 0x0045 give
// "0MPO01230045"; with appendUnitId and unit id 0x12345678 the result is "0MPO0123004512345678".
std::string IFeature0003FirmwareInfo::FormatFwInfo(const std::vector<Byte>& payload,
                                                   bool activeOnly, bool appendUnitId,
                                                   std::uint32_t unitId) {
    // Bit 0 of the flags byte marks an active entity. It is tested only when activeOnly is set, so
    // inactive records still format otherwise.
    if (activeOnly && (payload::u8(payload, 8) & 0x01) == 0) {
        set_last_error_code(ErrorCode::NotActive);
        return {};
    }
    std::string text = Feature0003FirmwareInfo::FwInfoText(
        payload::u8(payload, 0) & 0x0F, clean_text(payload, 1, 3), payload::be16(payload, 4),
        payload::be16(payload, 6));
    if (appendUnitId) {
        text += format_hex_padded(unitId, 8);
    }
    return text;
}

// Returns the value unchanged when every nibble is 0..9, treating it as BCD already. Otherwise it
// reads the value as binary, caps it at 9999 and puts each decimal digit into a nibble. For
// example, 0x1234 stays 0x1234, 0x00FF (255) becomes 0x0255, and 0xFFFF caps to 9999 and becomes
// 0x9999.
std::uint16_t Feature0003FirmwareInfo::NormaliseBcd(std::uint16_t value) {
    bool decimal = true;
    for (int shift = 0; shift < 16; shift += 4) {
        if (((value >> shift) & 0x0F) > 9) {
            decimal = false;
        }
    }
    if (decimal) {
        return value;
    }
    // The cap keeps the number to four decimal digits, so each digit fits one nibble of the 16-bit
    // result.
    const unsigned x = value <= 9999 ? value : 9999;
    return static_cast<std::uint16_t>(((x / 1000) << 12) | (((x / 100) % 10) << 8) |
                                      (((x / 10) % 10) << 4) | (x % 10));
}

IFeature0003FirmwareInfo::GetEntityCountResponse
Feature0003FirmwareInfo::DecodeEntityCountResponse(const std::vector<Byte>& payload,
                                                   int productId) {
    GetEntityCountResponse r;
    r.entityCount = payload::u8(payload, 0);
    // For product ids that unit_id_excepted accepts, the unit id is forced to 0 whatever bytes
    // 1..4 hold.
    r.unitId = unit_id_excepted(productId) ? 0 : payload::be32(payload, 1);
    // Bytes 5..12 hold four big-endian 16-bit model id parts, and byte 13 holds the extended model
    // id.
    r.modelIdHigh = payload::be16(payload, 5);
    r.modelId1 = payload::be16(payload, 7);
    r.modelId2 = payload::be16(payload, 9);
    r.modelId3 = payload::be16(payload, 11);
    r.extendedModelId = payload::u8(payload, 13);
    return r;
}

IFeature0003FirmwareInfo::GetFwInfoResponse
Feature0003FirmwareInfo::DecodeFwInfoResponse(const std::vector<Byte>& payload, int entity) {
    // Only the first 16 bytes are decoded, so trailing payload bytes never reach the extra field.
    const auto p = payload::slice(payload, 0, kFwInfoLength);
    GetFwInfoResponse r;
    int flags = 0;
    DecodeFwInfo(p, &r.type, &r.name, &r.version, &r.build, &flags, &r.extra);
    r.entityIndex = entity;
    // These texts come from the raw version and build, without the BCD step that
    // FormattedVersionText applies.
    r.versionText = hex4(r.version);
    r.buildText = hex4(r.build);
    r.active = (flags & 0x01) != 0;
    return r;
}

IFeature0003FirmwareInfo::GetDeviceSerialNumberResponse
Feature0003FirmwareInfo::DecodeSerialNumberResponse(const std::vector<Byte>& payload) {
    GetDeviceSerialNumberResponse r;
    // The text is empty when none of the 12 bytes is printable, while raw still carries the bytes.
    r.text = SerialText(payload);
    r.raw = payload::slice(payload, 0, kSerialLength);
    return r;
}

std::string Feature0003FirmwareInfo::FwInfoText(int type, const std::string& name,
                                                std::uint16_t version, std::uint16_t build) {
    return std::to_string(type) + name + hex4(version) + hex4(build);
}

std::string Feature0003FirmwareInfo::FwInfoText(const GetFwInfoResponse& record, bool appendUnitId,
                                                std::uint32_t unitId) {
    std::string text = FwInfoText(record.type, record.name, record.version, record.build);
    if (appendUnitId) {
        text += format_hex_padded(unitId, 8);
    }
    return text;
}

std::string Feature0003FirmwareInfo::FormattedVersionText(const std::string& name,
                                                          std::uint16_t version,
                                                          std::uint16_t build) {
    // For example, name "MPO", version 0x0512 and build 0x0023 give major "05", minor "12" and the
    // text "5.12.23". With name "U2 " the major becomes "205" and the text "205.12.23".
    const std::string h = hex4(NormaliseBcd(version));
    std::string major = h.substr(0, 2);
    const std::string minor = h.substr(2, 2);
    // Names "U<digit> " carry a third major digit.
    if (name.size() == 3 && name[0] == 'U' && name[1] >= '0' && name[1] <= '9' && name[2] == ' ') {
        major.insert(major.begin(), name[1]);
    }
    // decimal_value drops leading zeros, so no part is padded.
    return std::to_string(decimal_value(major)) + "." + std::to_string(decimal_value(minor)) + "." +
           std::to_string(decimal_value(hex4(NormaliseBcd(build))));
}

std::string Feature0003FirmwareInfo::SerialText(const std::vector<Byte>& payload) {
    bool any = false;
    // Scans all 12 bytes; a single printable byte is enough to keep the cleaned text.
    for (std::size_t i = 0; i < kSerialLength; ++i) {
        any = any || printable(payload::u8(payload, i));
    }
    return any ? clean_text(payload, 0, kSerialLength) : std::string{};
}

bool Feature0003FirmwareInfo::IsMainFirmware(int type, const std::string& name) {
    // Matches the name exactly and case-sensitively. Type 0 accepts only the application names and
    // type 1 only the bootloader names; any other type is never main firmware.
    static const std::array<const char*, 3> application{"MPO", "MPK", "MPM"};
    static const std::array<const char*, 10> bootloader{"BOT", "BL1", "BL2", "BL3", "BL4",
                                                        "BL5", "BL6", "BL7", "BL8", "BL9"};
    if (type == 0) {
        for (const char* n : application) {
            if (name == n) {
                return true;
            }
        }
    } else if (type == 1) {
        for (const char* n : bootloader) {
            if (name == n) {
                return true;
            }
        }
    }
    return false;
}

std::uint32_t Feature0003FirmwareInfo::ModelIdOf(const GetEntityCountResponse& record,
                                                 int productId) {
    // A non-zero high part means the device reported a model id; for example, high 0x12 and part 1
    // 0x3456 give 0x123456. Otherwise the caller's product id is returned.
    if (record.modelIdHigh != 0) {
        return (record.modelIdHigh << 16) | record.modelId1;
    }
    return static_cast<std::uint32_t>(productId);
}

IFeature0003FirmwareInfo::GetFullModelIdResponse
Feature0003FirmwareInfo::FullModelIdOf(const GetEntityCountResponse& record, int productId) {
    GetFullModelIdResponse r;
    // Uses the same test as ModelIdOf; the reported parts are copied as they stand.
    if (record.modelIdHigh != 0) {
        r.modelId1 = static_cast<std::uint16_t>(record.modelId1);
        r.modelId2 = static_cast<std::uint16_t>(record.modelId2);
        r.modelId3 = static_cast<std::uint16_t>(record.modelId3);
        r.modelIdHigh = static_cast<std::uint16_t>(record.modelIdHigh);
    } else {
        // Without reported parts, the product id is split: the low 16 bits go to modelId1 and the
        // high 16 bits to modelId2, while modelId3 and modelIdHigh stay 0. For example, 0x00020003
        // gives 3 and 2.
        const auto pid = static_cast<std::uint32_t>(productId);
        r.modelId1 = static_cast<std::uint16_t>(pid & 0xFFFF);
        r.modelId2 = static_cast<std::uint16_t>(pid >> 16);
    }
    return r;
}

} // namespace portix
