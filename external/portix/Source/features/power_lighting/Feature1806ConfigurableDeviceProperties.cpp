/*
 * Configures device properties through six request functions. They cover a cacheable limit query,
 * raw data written in chunks, a value clamped to that limit, a one-byte command, and 16-byte
 * property blocks that are set and read by id, flag and sub id. A block holds the id in byte 0,
 * the flag in bit 7 and sub id in bits 0–6 of byte 1, and up to 14 data bytes after that.
 * SetWithinLimit calls GetLimit first, so every clamped write depends on a successful limit query.
 */
#include "features/power_lighting/Feature1806ConfigurableDeviceProperties.hpp"

#include <algorithm>
#include <cstddef>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Request function numbers 0 to 5, in the order of the methods below.
constexpr int kGetLimit = 0;
constexpr int kWriteData = 1;
constexpr int kSetWithinLimit = 2;
constexpr int kCommand3 = 3;
constexpr int kSetDeviceProperty = 4;
constexpr int kGetDeviceProperty = 5;

// Data bytes per WriteData request; the offset byte in front makes each request at most 16 bytes.
constexpr std::size_t kChunkBytes = 15;
constexpr std::size_t kPropertyDataBytes = 14;
// A full block is 16 bytes: the id byte, the flag/sub-id byte and 14 data bytes.
constexpr std::size_t kPropertyBlockBytes = 2 + kPropertyDataBytes;

// Keeps the low eight bits, so 0x1234 becomes 0x34 and -1 becomes 0xFF.
Byte low(int value) {
    return static_cast<Byte>(value & 0xFF);
}

// Block byte 1: the flag in bit 7, the sub id in bits 0-6.
Byte flag_and_sub_id(bool flag, int sub_id) {
    // A sub id wider than seven bits loses its top bits. Flag true with sub id 5 gives 0x85, and
    // sub id 0x90 becomes 0x10.
    return static_cast<Byte>((flag ? 0x80 : 0x00) | (sub_id & 0x7F));
}

} // namespace

Feature1806ConfigurableDeviceProperties::Feature1806ConfigurableDeviceProperties(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Uses send directly with caching. An empty reply counts as failure just like a failed request,
// and in both cases limit is output as 0.
bool Feature1806ConfigurableDeviceProperties::GetLimit(int* limit) {
    std::vector<Byte> p;
    if (!send(kGetLimit, {}, p, kit::kCacheable) || p.empty()) {
        kit::output(limit, 0);
        return false;
    }
    kit::output(limit, payload::u8(p, 0));
    return true;
}

bool Feature1806ConfigurableDeviceProperties::WriteData(int offset, std::vector<Byte> data,
                                                        unsigned chunk) {
    // Chunk by chunk rather than one call per chunk, so a long block costs
    // neither stack depth nor a copy of its remainder per chunk.
    std::size_t at = 0;
    // Because this is a do-while loop, empty data still sends one request carrying only the offset
    // byte.
    do {
        // The last chunk takes whatever remains. For 40 bytes the chunks are 15, 15 and 10.
        const std::size_t n = std::min(kChunkBytes, data.size() - at);
        std::vector<Byte> params{low(offset)};
        params.insert(params.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                      data.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (!kit::request(*this, {.function = kWriteData, .params = std::move(params)})) {
            return false;
        }
        at += n;
        ++chunk;
        // After the first chunk, the offset comes from the chunk count, not from the offset passed
        // in. Starting with offset 0 and chunk 0, the offsets sent are 0, 15 and 30. Starting with
        // chunk 2, the later chunks go to 45 and 60.
        offset = static_cast<int>(kChunkBytes * chunk);
    } while (at < data.size());
    return true;
}

bool Feature1806ConfigurableDeviceProperties::SetWithinLimit(unsigned value) {
    int limit = 0;
    if (!GetLimit(&limit)) {
        return false;
    }
    // A limit of 200 turns a value of 300 into 200. Because the limit is read from one byte, the
    // value sent always fits the single parameter byte.
    const auto within = std::min(value, static_cast<unsigned>(limit));
    return kit::request(*this,
                        {.function = kSetWithinLimit, .params = {static_cast<Byte>(within & 0xFF)}})
        .has_value();
}

bool Feature1806ConfigurableDeviceProperties::DevicePropertyCommand3(int value) {
    return kit::request(*this, {.function = kCommand3, .params = {low(value)}}).has_value();
}

bool Feature1806ConfigurableDeviceProperties::SetDeviceProperty(int id, bool flag, int sub_id,
                                                                std::vector<Byte> data) {
    // The block starts zero-filled, so data shorter than 14 bytes is padded with zeros. Data
    // longer than that is cut at 14 bytes.
    std::vector<Byte> block(kPropertyBlockBytes, Byte{0});
    block[0] = low(id);
    block[1] = flag_and_sub_id(flag, sub_id);
    std::copy_n(data.begin(), std::min(data.size(), kPropertyDataBytes), block.begin() + 2);
    return kit::request(*this, {.function = kSetDeviceProperty, .params = std::move(block)})
        .has_value();
}

bool Feature1806ConfigurableDeviceProperties::GetDeviceProperty(int* id, bool* flag, int* sub_id,
                                                                std::vector<Byte>& data) {
    // The query is built from the current pointees, which are then overwritten with the reply. A
    // null pointer contributes 0 or false to the query and receives nothing.
    const std::vector<Byte> params{
        low(id != nullptr ? *id : 0),
        flag_and_sub_id(flag != nullptr && *flag, sub_id != nullptr ? *sub_id : 0)};
    const auto p = kit::request(
        *this,
        {.function = kGetDeviceProperty, .params = params, .min_length = kPropertyBlockBytes});
    if (!p) {
        return false;
    }
    kit::output(id, payload::u8(*p, 0));
    kit::output(flag, (payload::u8(*p, 1) & 0x80) != 0);
    kit::output(sub_id, payload::u8(*p, 1) & 0x7F);
    // The buffer is only ever grown to 14 bytes. Bytes past the first 14 in a longer buffer are
    // left as they were.
    if (data.size() < kPropertyDataBytes) {
        data.resize(kPropertyDataBytes, Byte{0});
    }
    std::copy_n(p->begin() + 2, kPropertyDataBytes, data.begin());
    return true;
}

} // namespace portix
