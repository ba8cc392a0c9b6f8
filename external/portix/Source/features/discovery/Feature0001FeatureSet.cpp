/*
 * Implements the feature set queries: how many features a device has, and which feature id sits at
 * a given index. The async forms send the request and decode the payload with the static decoders;
 * the bool forms wait on those futures and copy fields to the out-pointers. For the Arbalest
 * protocol kind, a GetFeatureId reply holds entries for consecutive indexes. Entries after the
 * first go into id_cache_ under id_cache_mutex_, and later calls for those indexes get a ready
 * future without a request. Decoding runs on weak_executor_, which is built over this object.
 */
#include "features/discovery/Feature0001FeatureSet.hpp"

#include "core/immediate_executor.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kGetFeatureId = 1;
// Each Arbalest entry is 4 bytes: a big-endian 16-bit id, a type byte and a version byte.
constexpr std::size_t kArbalestEntrySize = 4;

// Reads one entry at offset; when with_bit4 is false, typeBit4 is always false. Example: type byte
// 0xB0 sets typeBit7 and typeBit5, and sets typeBit4 only when with_bit4 is true.
IFeature0001FeatureSet::GetFeatureIdResponse decode_entry(const std::vector<Byte>& p,
                                                          std::size_t offset, bool with_bit4) {
    IFeature0001FeatureSet::GetFeatureIdResponse r;
    const auto type = payload::u8(p, offset + 2);
    r.featureId = payload::be16(p, offset);
    r.typeBit5 = (type & 0x20) != 0;
    r.typeBit6 = (type & 0x40) != 0;
    r.typeBit7 = (type & 0x80) != 0;
    r.typeBit4 = with_bit4 && (type & 0x10) != 0;
    r.version = payload::u8(p, offset + 3);
    return r;
}

} // namespace

Feature0001FeatureSet::Feature0001FeatureSet(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind),
      weak_executor_(immediate_executor(), this) {}

IFeature0001FeatureSet::GetCountResponse
Feature0001FeatureSet::DecodeGetCount(const std::vector<Byte>& payload, bool arbalest) {
    GetCountResponse r;
    r.count = payload::u8(payload, 0);
    // The Arbalest count includes the feature set itself.
    if (arbalest && r.count != 0) {
        // Example: a raw count of 5 gives 4; a raw count of 0 stays 0.
        r.count -= 1;
    }
    return r;
}

IFeature0001FeatureSet::GetFeatureIdResponse
Feature0001FeatureSet::DecodeGetFeatureId(const std::vector<Byte>& payload) {
    return decode_entry(payload, 0, false);
}

std::vector<IFeature0001FeatureSet::GetFeatureIdResponse>
Feature0001FeatureSet::DecodeArbalestFeatureIds(const std::vector<Byte>& payload) {
    std::vector<GetFeatureIdResponse> entries;
    // Byte 0 is the count, so the first entry starts at offset 1 and is taken even when the
    // announced count is 0.
    entries.push_back(decode_entry(payload, 1, true));
    const std::size_t announced = payload::u8(payload, 0);
    for (std::size_t j = 1; j < announced; ++j) {
        // Entry j starts at 1 + 4j: with 3 announced, entries lie at offsets 1, 5 and 9, and the
        // last one needs a payload of at least 13 bytes.
        const std::size_t offset = 1 + kArbalestEntrySize * j;
        // A reply that announces more entries than it carries yields only the
        // whole entries inside it.
        if (!payload::has(payload, offset, kArbalestEntrySize)) {
            break;
        }
        entries.push_back(decode_entry(payload, offset, true));
    }
    return entries;
}

future<IFeature0001FeatureSet::GetCountResponse> Feature0001FeatureSet::GetCount() {
    const bool arbalest = protocol_kind() == kProtocolArbalest;
    return kit::request_async(
        *this, {.function = kGetCount, .cache_mode = kit::kCacheable},
        "decoding Feature0001FeatureSet::GetCountResponse",
        [arbalest](const std::vector<Byte>& p) { return DecodeGetCount(p, arbalest); });
}

bool Feature0001FeatureSet::GetCount(std::uint32_t* count) {
    GetCountResponse r;
    if (!wait_into(static_cast<IFeature0001FeatureSet*>(this)->GetCount(), r)) {
        return false;
    }
    kit::output(count, r.count);
    return true;
}

future<IFeature0001FeatureSet::GetFeatureIdResponse>
Feature0001FeatureSet::GetFeatureId(int featureIndex) {
    const bool arbalest = protocol_kind() == kProtocolArbalest;
    if (arbalest) {
        // Only the Arbalest kind fills the cache, so any other kind always sends a request.
        std::lock_guard<std::mutex> lock(id_cache_mutex_);
        const auto hit = id_cache_.find(featureIndex);
        if (hit != id_cache_.end()) {
            return make_ready_future(hit->second);
        }
    }
    // Decoding runs only while this feature set lives, as it fills id_cache_.
    auto decode_on = weak_executor_.get_executor();
    auto reply = send_async(kGetFeatureId, {static_cast<Byte>(featureIndex)}, kit::kCacheable,
                            RequestCheck{}, {}, 0, kOptionPingFirst);
    return kit::decode(
        std::move(reply), "decoding Feature0001FeatureSet::GetFeatureIdResponse",
        [this, featureIndex, arbalest](const std::vector<Byte>& p) {
            if (!arbalest) {
                return DecodeGetFeatureId(p);
            }
            const auto entries = DecodeArbalestFeatureIds(p);
            // Entry j answers index featureIndex + j. For example, index 2 with three entries
            // caches indexes 3 and 4, while the entry for index 2 itself is only returned.
            if (entries.size() > 1) {
                std::lock_guard<std::mutex> lock(id_cache_mutex_);
                for (std::size_t j = 1; j < entries.size(); ++j) {
                    id_cache_[featureIndex + static_cast<int>(j)] = entries[j];
                }
            }
            return entries.front();
        },
        0, std::move(decode_on));
}

bool Feature0001FeatureSet::GetFeatureId(int featureIndex, int* featureId, bool* typeBit5,
                                         bool* typeBit6, bool* typeBit7, int* version,
                                         bool* typeBit4) {
    GetFeatureIdResponse r;
    if (!wait_into(static_cast<IFeature0001FeatureSet*>(this)->GetFeatureId(featureIndex), r)) {
        return false;
    }
    kit::output(featureId, r.featureId);
    kit::output(typeBit5, r.typeBit5);
    kit::output(typeBit6, r.typeBit6);
    kit::output(typeBit7, r.typeBit7);
    kit::output(version, r.version);
    kit::output(typeBit4, r.typeBit4);
    return true;
}

} // namespace portix
