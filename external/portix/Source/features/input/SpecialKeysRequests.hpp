#pragma once

// What the two basic special-keys features (0x1B00, 0x1B03) share: listing
// the controls and decoding a key report.

#include <cstdint>
#include <vector>

#include "features/framework/FeatureKit.hpp"

namespace portix::special_keys {

constexpr int kGetCount = 0;
constexpr int kGetCtrlIdInfo = 1;

// Bytes of a key report: four big-endian control ids.
constexpr std::size_t kKeyReportLength = 8;

inline bool get_count(IIFeature& feature, int* count) {
    const auto p = kit::request(
        feature, {.function = kGetCount, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(count, payload::u8(*p, 0));
    return true;
}

inline bool get_ctrl_id_info(IIFeature& feature, int index, int* ctrlId, int* word2,
                             std::uint8_t* byte4) {
    const auto p = kit::request(feature, {.function = kGetCtrlIdInfo,
                                          .params = {static_cast<Byte>(index)},
                                          .cache_mode = kit::kCacheable,
                                          .min_length = 5});
    if (!p) {
        return false;
    }
    kit::output(ctrlId, payload::be16(*p, 0));
    kit::output(word2, payload::be16(*p, 2));
    kit::output(byte4, payload::u8(*p, 4));
    return true;
}

inline std::vector<unsigned> key_ids(const std::vector<Byte>& p) {
    return {payload::be16(p, 0), payload::be16(p, 2), payload::be16(p, 4), payload::be16(p, 6)};
}

} // namespace portix::special_keys
