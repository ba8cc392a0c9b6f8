/*
 * Requests the feature set's count, single records and full record list, and decodes their
 * replies. All three requests are marked cacheable through kit::request_async. The single-record
 * and all-records decoders share DecodeRecord, which reads one 9-byte record at any offset.
 */
#include "features/discovery/Feature0103FeatureSet.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers: 0 reads the count, 1 reads one record by index, 2 reads all records.
constexpr int kGetCount = 0;
constexpr int kGetFeatureId = 1;
constexpr int kGetAllFeatureIds = 2;

} // namespace

IFeature0103FeatureSet::GetCountResponse
Feature0103FeatureSet::DecodeGetCount(const std::vector<Byte>& payload) {
    return GetCountResponse{payload::u8(payload, 0)};
}

IFeature0103FeatureSet::GetFeatureIdResponse
Feature0103FeatureSet::DecodeRecord(const std::vector<Byte>& payload, std::size_t offset) {
    // Record layout from the offset: index, big-endian id in the next two bytes, bit 6 of the
    // fourth byte, version, then a big-endian 32-bit value, which makes 9 bytes in all.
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
    // The reply itself sets the record count (byte 0) and the distance between record starts (byte
    // 1). For example, count 2 with stride 9 reads records at offsets 2 and 11, while stride 0
    // reads the record at offset 2 count times.
    const std::size_t count = payload::u8(payload, 0);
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
    return kit::request_async(*this, {.function = kGetCount, .cache_mode = kit::kCacheable},
                              "decoding Feature0103FeatureSet::GetCountResponse", &DecodeGetCount);
}

// The index is sent as one byte, so only its low 8 bits count; an index of 256 is sent as 0.
future<IFeature0103FeatureSet::GetFeatureIdResponse>
Feature0103FeatureSet::GetFeatureId(int index) {
    // The reply must repeat the index in its first payload byte.
    return kit::request_async(*this,
                              {.function = kGetFeatureId,
                               .params = {static_cast<Byte>(index)},
                               .cache_mode = kit::kCacheable,
                               .match = {0}},
                              "decoding Feature0103FeatureSet::GetFeatureIdResponse",
                              [](const std::vector<Byte>& p) { return DecodeRecord(p, 0); });
}

future<IFeature0103FeatureSet::GetAllFeatureIdsResponse> Feature0103FeatureSet::GetAllFeatureIds() {
    return kit::request_async(*this, {.function = kGetAllFeatureIds, .cache_mode = kit::kCacheable},
                              "decoding Feature0103FeatureSet::GetAllFeatureIds response",
                              &DecodeGetAllFeatureIds);
}

} // namespace portix
