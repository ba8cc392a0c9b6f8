/*
 * Reads and writes a device's friendly name, and reads its default name, in fixed-size chunks. One
 * length request gives three single-byte counts: the current length, the maximum and the default
 * length. ReadName serves both read paths, calling GetChunk from offset 0 until the reported
 * length is covered. WriteFriendlyName trims the name to the device maximum with WholeSequences
 * and sends it in 15-byte SetFriendlyName requests. Every offset goes out as a single byte.
 */
#include "features/device_info/Feature0007DeviceFriendlyName.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers of this feature's requests.
constexpr int kGetLengths = 0;
constexpr int kGetName = 1;
constexpr int kGetDefaultName = 2;
constexpr int kSetName = 3;
constexpr int kResetName = 4;

// A read chunk: one leading byte, then 15 name bytes.
constexpr std::size_t kReadChunkPayload = 16;
// Name bytes per write request; SetFriendlyName puts the offset byte in front of them.
constexpr std::size_t kWriteChunk = 15;

// The length of the UTF-8 sequence that `lead` starts; 0 for a continuation
// byte. Longest pattern first, as 0xFC also matches 0xF8, 0xF0, ...
std::size_t sequence_length(std::uint8_t lead) {
    constexpr std::pair<std::uint8_t, std::size_t> kLeads[] = {
        {0xFC, 6}, {0xF8, 5}, {0xF0, 4}, {0xE0, 3}, {0xC0, 2}};
    for (const auto& [pattern, length] : kLeads) {
        // For 0xE2 only the 0xE0 pattern fully matches, giving 3. Continuation bytes 0x80 to 0xBF
        // match no pattern and give 0.
        if ((lead & pattern) == pattern) {
            return length;
        }
    }
    return 0;
}

} // namespace

Feature0007DeviceFriendlyName::Feature0007DeviceFriendlyName(int feature_id, int feature_index,
                                                             std::weak_ptr<IDevice> device,
                                                             int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature0007DeviceFriendlyName::GetFriendlyNameLength(std::uint16_t* nameLength,
                                                          std::uint16_t* maxNameLength,
                                                          std::uint16_t* defaultNameLength) {
    const auto p = kit::request(*this, {.function = kGetLengths, .min_length = 3});
    if (!p) {
        return false;
    }
    // Each count is one reply byte widened to 16 bits, so none exceeds 255.
    kit::output(nameLength, payload::u8(*p, 0));
    kit::output(maxNameLength, payload::u8(*p, 1));
    kit::output(defaultNameLength, payload::u8(*p, 2));
    return true;
}

bool Feature0007DeviceFriendlyName::ReadName(bool default_name, std::string* name) {
    std::uint16_t length = 0;
    if (!(default_name ? GetFriendlyNameLength(nullptr, nullptr, &length)
                       : GetFriendlyNameLength(&length, nullptr, nullptr))) {
        return false;
    }
    // A null name fails only after the length request has been made.
    if (name == nullptr) {
        return false;
    }
    name->clear();
    std::uint16_t offset = 0;
    // A chunk that is empty or starts with zero ends the read early. Otherwise the offset moves by
    // the chunk size, so a length of 20 reads at offsets 0 and 15.
    while (offset < length) {
        std::vector<Byte> chunk;
        if (!(default_name ? GetDefaultFriendlyName(offset, &chunk)
                           : GetFriendlyName(offset, &chunk))) {
            return false;
        }
        if (chunk.empty() || chunk[0] == 0) {
            break;
        }
        name->append(chunk.begin(), chunk.end());
        offset = static_cast<std::uint16_t>(offset + chunk.size());
    }
    // The last chunk carries the zero fill after the name; the length read
    // first says where the name ends.
    if (name->size() > length) {
        name->resize(length);
    }
    return true;
}

bool Feature0007DeviceFriendlyName::ReadFriendlyName(std::string* name) {
    return ReadName(false, name);
}

bool Feature0007DeviceFriendlyName::ReadDefaultFriendlyName(std::string* name) {
    return ReadName(true, name);
}

bool Feature0007DeviceFriendlyName::GetChunk(int function, std::uint16_t offset,
                                             std::vector<Byte>* chunk) {
    const auto p = kit::request(*this, {.function = function,
                                        .params = {static_cast<Byte>(offset)},
                                        .min_length = kReadChunkPayload});
    if (!p) {
        return false;
    }
    // The reply's first byte is dropped, which leaves the 15 name bytes of a 16-byte reply.
    kit::output(chunk, payload::tail(*p, 1));
    return true;
}

bool Feature0007DeviceFriendlyName::GetFriendlyName(std::uint16_t offset,
                                                    std::vector<Byte>* chunk) {
    return GetChunk(kGetName, offset, chunk);
}

bool Feature0007DeviceFriendlyName::GetDefaultFriendlyName(std::uint16_t offset,
                                                           std::vector<Byte>* chunk) {
    return GetChunk(kGetDefaultName, offset, chunk);
}

std::size_t Feature0007DeviceFriendlyName::WholeSequences(const std::string& name,
                                                          std::size_t count, std::size_t max) {
    count = std::min(count, name.size());
    // Nothing is trimmed when the last kept byte is ASCII, since it closes no multi-byte sequence.
    if (count == 0 || static_cast<std::uint8_t>(name[count - 1]) < 0x80) {
        return count;
    }
    // Walks back from the last kept byte to the lead byte of its sequence. For "aé" (61 C3 A9)
    // with count and max 2, the lead 0xC3 at index 1 needs bytes up to 3 > 2, so 1 is returned.
    // With max 3, all 3 bytes stay.
    for (std::size_t i = count; i-- > 0;) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        if (byte < 0x80) {
            return count;
        }
        if (const std::size_t length = sequence_length(byte); length != 0) {
            return i + length > max ? i : count;
        }
    }
    return count;
}

bool Feature0007DeviceFriendlyName::WriteFriendlyName(const std::string& name) {
    std::uint16_t max = 0;
    if (!GetFriendlyNameLength(nullptr, &max, nullptr)) {
        return false;
    }
    const std::size_t count = WholeSequences(name, std::min<std::size_t>(max, name.size()), max);
    // An empty name or a maximum of 0 sends no request and still returns true. A count of 20 sends
    // offset 0 with 15 bytes, then offset 15 with 5 bytes and 10 zeros.
    for (std::size_t offset = 0; offset < count; offset += kWriteChunk) {
        // Only the bytes that fit the device's limit; the chunk is zero-filled.
        const std::size_t n = std::min(kWriteChunk, count - offset);
        std::vector<Byte> bytes(kWriteChunk, Byte{0});
        std::copy_n(name.begin() + static_cast<std::ptrdiff_t>(offset), n, bytes.begin());
        if (!SetFriendlyName(static_cast<std::uint8_t>(offset), bytes)) {
            return false;
        }
    }
    return true;
}

bool Feature0007DeviceFriendlyName::SetFriendlyName(std::uint8_t offset,
                                                    const std::vector<Byte>& bytes) {
    std::vector<Byte> params{offset};
    params.insert(params.end(), bytes.begin(), bytes.end());
    return kit::request(*this, {.function = kSetName, .params = std::move(params), .min_length = 1})
        .has_value();
}

bool Feature0007DeviceFriendlyName::ResetFriendlyName() {
    return kit::request(*this, {.function = kResetName}).has_value();
}

} // namespace portix
