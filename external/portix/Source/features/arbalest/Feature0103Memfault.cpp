/*
 * Implements the Memfault feature. getSubmoduleInfo sends function 0 and getMemfaultChunks sends
 * function 1, and each reply is decoded in this file. Event 0 reuses the submodule decoder and
 * publishes the result. These decoders check their count or length against the payload and throw
 * std::out_of_range when it claims more bytes than arrived; they do not zero-fill.
 */
#include "features/arbalest/Feature0103Memfault.hpp"

#include <stdexcept>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// A count or length that claims more bytes than its payload carried.
[[noreturn]] void beyond_payload() {
    throw std::out_of_range("invalid vector subscript");
}

// [count N, N entry bytes]: each entry byte is one submodule, true when not 0.
IIFeature0103Memfault::SubmoduleInfo decode_submodules(const std::vector<Byte>& payload) {
    IIFeature0103Memfault::SubmoduleInfo info;
    // A payload under two bytes gives an empty list without any check, so a lone count byte such
    // as {3} neither throws nor yields entries.
    if (payload.size() < 2) {
        return info;
    }
    const std::size_t count = payload[0];
    // {3, 1, 0} holds 3 bytes where 4 are needed, so it throws. {2, 1, 0, 9} gives {true, false}
    // and ignores the 9.
    if (payload.size() < count + 1) {
        beyond_payload();
    }
    info.submodules.reserve(count);
    // k runs from 1 to count inclusive, so exactly the count entry bytes after the count byte are
    // read.
    for (std::size_t k = 1; k <= count; ++k) {
        info.submodules.push_back(payload[k] != 0);
    }
    return info;
}

// [16-bit length L, L chunk bytes]; bytes behind the chunk are not read.
IIFeature0103Memfault::ChunkData decode_chunk(const std::vector<Byte>& payload) {
    IIFeature0103Memfault::ChunkData chunk;
    // A payload with no bytes after the length field, including one that is just the two length
    // bytes, gives an empty chunk.
    if (payload.size() <= 2) {
        return chunk;
    }
    const std::size_t length = payload::be16(payload, 0);
    // Subtracting 2 is in range because the size is above 2 here. A payload holding 2 bytes after
    // a length field of 3 throws.
    if (payload.size() - 2 < length) {
        beyond_payload();
    }
    chunk.bytes.assign(payload.begin() + 2,
                       payload.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    return chunk;
}

} // namespace

Feature0103Memfault::Feature0103Memfault(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature0103Memfault::SubmoduleInfo> Feature0103Memfault::getSubmoduleInfo() {
    return kit::request_async(*this, {.function = 0},
                              "decoding Feature0103Memfault::getSubmoduleInfo", &decode_submodules);
}

future<IIFeature0103Memfault::ChunkData>
Feature0103Memfault::getMemfaultChunks(std::uint8_t index) {
    // The chunk index is sent as the single parameter byte.
    return kit::request_async(*this, {.function = 1, .params = {static_cast<Byte>(index)}},
                              "decoding Feature0103Memfault::getMemfaultChunks", &decode_chunk);
}

void Feature0103Memfault::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    SubmoduleInfo info = decode_submodules(payload);
    if (info.submodules.empty()) {
        return;
    }
    kit::publish(*this, &Event::onMemfaultDebugChunksAvailable,
                 "Feature0103Memfault::Event::onMemfaultDebugChunksAvailable", std::move(info));
}

} // namespace portix
