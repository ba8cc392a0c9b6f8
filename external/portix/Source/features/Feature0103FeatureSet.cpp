/*
 * Implements IFeature0103FeatureSet, which the registration table lists as feature 0x0103 of
 * protocol kind 5. It can ask how many features the device lists, fetch one feature record by
 * index, or fetch all records in one reply. Each request goes through send_async and is decoded on
 * completion by a static decoder. The last two requests share DecodeRecord's nine-byte record
 * layout.
 */
#include "features/Feature0103FeatureSet.hpp"

#include "core/immediate_executor.hpp"
#include "features/PayloadReader.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kGetFeatureId = 1;
constexpr int kGetAllFeatureIds = 2;

} // namespace

IFeature0103FeatureSet::GetCountResponse
Feature0103FeatureSet::DecodeGetCount(const std::vector<Byte>& payload) {
    return GetCountResponse{payload::u8(payload, 0)};
}

// The record at offset holds the index, then the id big-endian, then bit 6 of the next byte, then
// the version, then a big-endian 32-bit value, 9 bytes in all. Unlike Feature0102Root's reply, the
// index comes before the id.
IFeature0103FeatureSet::GetFeatureIdResponse
Feature0103FeatureSet::DecodeRecord(const std::vector<Byte>& payload, std::size_t offset) {
    GetFeatureIdResponse r;
    r.featureIndex = payload::u8(payload, offset);
    r.featureId = payload::be16(payload, offset + 1);
    r.typeBit6 = ((payload::u8(payload, offset + 3) >> 6) & 1) != 0;
    r.version = payload::u8(payload, offset + 4);
    r.featureValue = payload::be32(payload, offset + 5);
    return r;
}

IFeature0103FeatureSet::GetAllFeatureIdsResponse
Feature0103FeatureSet::DecodeGetAllFeatureIds(const std::vector<Byte>& payload) {
    GetAllFeatureIdsResponse r;
    const std::size_t count = payload::u8(payload, 0);
    // Both header fields are single bytes, so there are at most 255 records. With count 2 and
    // stride 9, the records start at bytes 2 and 11.
    const std::size_t stride = payload::u8(payload, 1);
    r.features.reserve(count);
    // Records overlap when the stride is below 9; a short reply yields zeros
    // for the records, or parts of them, beyond its end.
    for (std::size_t i = 0; i < count; ++i) {
        r.features.push_back(DecodeRecord(payload, 2 + i * stride));
    }
    return r;
}

future<IFeature0103FeatureSet::GetCountResponse> Feature0103FeatureSet::GetCount() {
    auto reply = send_async(kGetCount, {}, 1, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then([](future<std::vector<Byte>> done) { return DecodeGetCount(done.get()); },
                      "decoding Feature0103FeatureSet::GetCountResponse");
}

future<IFeature0103FeatureSet::GetFeatureIdResponse>
Feature0103FeatureSet::GetFeatureId(int index) {
    // The reply must repeat the index in its first payload byte.
    auto reply =
        send_async(kGetFeatureId, {static_cast<Byte>(index)}, 1, RequestCheck{}, {0}, 0, 0);
    reply.via(immediate_executor());
    // The reply's record starts at byte 0, so the index the device echoes there becomes
    // featureIndex.
    return reply.then([](future<std::vector<Byte>> done) { return DecodeRecord(done.get(), 0); },
                      "decoding Feature0103FeatureSet::GetFeatureIdResponse");
}

future<IFeature0103FeatureSet::GetAllFeatureIdsResponse> Feature0103FeatureSet::GetAllFeatureIds() {
    auto reply = send_async(kGetAllFeatureIds, {}, 1, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then(
        [](future<std::vector<Byte>> done) { return DecodeGetAllFeatureIds(done.get()); },
        "decoding Feature0103FeatureSet::GetAllFeatureIds response");
}

} // namespace portix
