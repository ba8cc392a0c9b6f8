/*
 * Reads and writes per-host records on a device through a numbered set of feature functions, and
 * it keeps a name cache for each host. Every public call sends one kit::request and returns false
 * when no payload comes back. The exception is GetHostName, which can issue a whole series of
 * them. It first asks GetHostDetails for the name length and the echoed host. Then it pulls name
 * chunks through GetHostNameChunk until the length is covered, and stores the result in names_ and
 * name_valid_ for later cached reads.
 */
#include "features/power_lighting/Feature1815HostsInfos.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers passed to kit::request as .function, one for each wire operation.
constexpr int kGetInfo = 0;
constexpr int kGetHostDetails = 1;
constexpr int kGetHostRecord = 2;
constexpr int kGetNameChunk = 3;
constexpr int kSetNameChunk = 4;
constexpr int kCommand5 = 5;
constexpr int kCommand6 = 6;
constexpr int kGetAttributes = 7;
constexpr int kSetAttributes = 8;
// A name chunk: host and offset, then 14 name bytes.
constexpr std::size_t kChunkHeader = 2;
// Name bytes in every SetHostNameChunk request; a shorter name is zero-padded and a longer one is
// cut to this size.
constexpr std::size_t kNameChunk = 14;
// Minimum reply length for GetHostRecord; a longer reply is passed on whole.
constexpr std::size_t kRecordLength = 16;

// The value gets no range check; it is narrowed to Byte by a plain cast.
Byte low(int value) {
    return static_cast<Byte>(value);
}

} // namespace

Feature1815HostsInfos::Feature1815HostsInfos(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// The first field is read big-endian and then cast to int16_t, so bytes FF FE yield -2 rather than
// 65534.
bool Feature1815HostsInfos::GetInfo(int* value0, short* value1, short* value2) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 4});
    if (!p) {
        return false;
    }
    kit::output(value0, static_cast<std::int16_t>(payload::be16(*p, 0)));
    kit::output(value1, payload::u8(*p, 2));
    kit::output(value2, payload::u8(*p, 3));
    return true;
}

// The six outputs are reply bytes 0 to 5 in order; ReadHostName passes nullptr for the four it
// does not use.
bool Feature1815HostsInfos::GetHostDetails(short host, short* hostEcho, short* info1, short* info2,
                                           short* info3, short* nameLength, short* info5) {
    const auto p =
        kit::request(*this, {.function = kGetHostDetails, .params = {low(host)}, .min_length = 6});
    if (!p) {
        return false;
    }
    short* const outputs[] = {hostEcho, info1, info2, info3, nameLength, info5};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        kit::output(outputs[i], payload::u8(*p, i));
    }
    return true;
}

bool Feature1815HostsInfos::GetHostRecord(short host, short part, std::vector<Byte>* data) {
    const auto p = kit::request(*this, {.function = kGetHostRecord,
                                        .params = {low(host), low(part)},
                                        .min_length = kRecordLength});
    if (!p) {
        return false;
    }
    kit::output(data, *p);
    return true;
}

// The cached string is cleared first, so a failure partway through leaves only the chunks read so
// far, and GetHostName leaves name_valid_ unset.
bool Feature1815HostsInfos::ReadHostName(std::size_t entry) {
    std::string& text = names_[entry];
    text.clear();
    short echo = 0;
    short length = 0;
    // The echoed host, not the raw entry, is what the chunk requests send, and the name length is
    // a single reply byte, so 0 to 255.
    if (!GetHostDetails(static_cast<short>(entry), &echo, nullptr, nullptr, nullptr, &length,
                        nullptr)) {
        return false;
    }
    // Offset advances by the size of each chunk received. Example with 14-byte chunks and length
    // 30: requests go out at 0, 14 and 28, the text reaches 42 bytes, and the resize below trims
    // it to 30.
    std::uint16_t offset = 0;
    while (static_cast<std::int16_t>(offset) < length) {
        std::vector<Byte> chunk;
        if (!GetHostNameChunk(echo, static_cast<short>(offset & 0xFF), &chunk)) {
            return false;
        }
        // An empty chunk would never advance the offset, so it ends the loop with NameTruncated
        // instead of looping forever.
        if (chunk.empty()) {
            set_last_error_code(ErrorCode::NameTruncated);
            return false;
        }
        text.append(chunk.begin(), chunk.end());
        offset = static_cast<std::uint16_t>(offset + chunk.size());
    }
    // The last chunk carries bytes beyond the name.
    text.resize(std::min(text.size(), static_cast<std::size_t>(length)));
    return true;
}

bool Feature1815HostsInfos::GetHostName(short host, std::string* name, bool useCache) {
    // Casting to unsigned makes a negative host wrap to a large value, so -1 becomes 65535 and is
    // refused by the kHosts check without any request.
    const auto entry = static_cast<std::uint16_t>(host);
    if (entry >= kHosts) {
        return false;
    }
    // With useCache false the entry is dropped, so the device is always read again.
    if (!useCache) {
        name_valid_[entry] = false;
        names_[entry].clear();
    }
    if (!name_valid_[entry]) {
        if (!ReadHostName(entry)) {
            return false;
        }
        name_valid_[entry] = true;
    }
    // Name may be null, which only fills the cache; the copy is skipped when name is the cached
    // string itself.
    if (name != nullptr && name != &names_[entry]) {
        *name = names_[entry];
    }
    return true;
}

// Unlike the other reads this request sets no min_length, so the two-byte header length is checked
// here and a shorter reply returns false.
bool Feature1815HostsInfos::GetHostNameChunk(short host, short offset, std::vector<Byte>* chunk) {
    const auto p =
        kit::request(*this, {.function = kGetNameChunk, .params = {low(host), low(offset)}});
    if (!p) {
        return false;
    }
    if (p->size() < kChunkHeader) {
        return false;
    }
    // The chunk handed back excludes the host and offset bytes that head the reply.
    kit::output(chunk, payload::tail(*p, kChunkHeader));
    return true;
}

// An empty name is refused with Vxp20InvalidArgument before any request. Example: "abc" at offset
// 0 sends host, 0, the three letters and 11 zero bytes, 16 bytes in all.
bool Feature1815HostsInfos::SetHostNameChunk(short host, short offset, std::vector<Byte> name) {
    if (name.empty()) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    std::vector<Byte> params(kChunkHeader + kNameChunk, Byte{0});
    params[0] = low(host);
    params[1] = low(offset);
    std::copy_n(name.begin(), std::min(name.size(), kNameChunk), params.begin() + kChunkHeader);
    return kit::request(*this, {.function = kSetNameChunk, .params = params}).has_value();
}

bool Feature1815HostsInfos::HostCommand5(short host, short value) {
    return kit::request(*this, {.function = kCommand5, .params = {low(host), low(value)}})
        .has_value();
}

bool Feature1815HostsInfos::HostCommand6(short host) {
    return kit::request(*this, {.function = kCommand6, .params = {low(host)}}).has_value();
}

// Reply layout: byte 0 host echo, byte 1 attribute1, byte 2 attribute2, big-endian words at 3 and
// 5 for attribute3 and attribute4.
bool Feature1815HostsInfos::GetHostAttributes(short host, short* hostEcho, short* attribute1,
                                              int* attribute2, int* attribute3, int* attribute4) {
    const auto p =
        kit::request(*this, {.function = kGetAttributes, .params = {low(host)}, .min_length = 7});
    if (!p) {
        return false;
    }
    kit::output(hostEcho, payload::u8(*p, 0));
    kit::output(attribute1, payload::u8(*p, 1));
    kit::output(attribute2, payload::u8(*p, 2));
    kit::output(attribute3, payload::be16(*p, 3));
    kit::output(attribute4, payload::be16(*p, 5));
    return true;
}

bool Feature1815HostsInfos::SetHostAttributes(short host, short attribute1, int attribute2,
                                              int attribute3, int attribute4) {
    // Mirrors the GetHostAttributes layout in 7 bytes; the words are cut to 16 bits, so an
    // attribute3 of 0x12345 goes out as bytes 23 45.
    std::vector<Byte> params{low(host), low(attribute1), low(attribute2), 0, 0, 0, 0};
    payload::put_be16(params, 3, static_cast<std::uint16_t>(attribute3));
    payload::put_be16(params, 5, static_cast<std::uint16_t>(attribute4));
    return kit::request(*this, {.function = kSetAttributes, .params = params}).has_value();
}

} // namespace portix
