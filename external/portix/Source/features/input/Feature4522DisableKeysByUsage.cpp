#include "features/input/Feature4522DisableKeysByUsage.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr std::size_t kUsagesPerChunk = 15;

// The low bytes of usages [first, first + count), then the list's end 0x00.
std::vector<Byte> usage_list(const std::vector<unsigned int>& usages, std::size_t first,
                             std::size_t count) {
    std::vector<Byte> params;
    for (std::size_t i = first; i < first + count; ++i) {
        params.push_back(static_cast<Byte>(usages[i]));
    }
    params.push_back(0x00);
    return params;
}

} // namespace

Feature4522DisableKeysByUsage::Feature4522DisableKeysByUsage(int feature_id, int feature_index,
                                                             std::weak_ptr<IDevice> device,
                                                             int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature4522DisableKeysByUsage::GetUsageLimit(unsigned int& limit) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    limit = (*p)[0];
    return true;
}

bool Feature4522DisableKeysByUsage::SendUsagesInChunks(const std::vector<unsigned int>& usages) {
    // Chunk by chunk rather than one call per chunk, so a long list costs
    // neither stack depth nor a copy of its remainder per chunk. An empty
    // list still sends its end byte.
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(usages.size() - at, kUsagesPerChunk);
        if (!kit::request(*this, {.function = 1, .params = usage_list(usages, at, count)})) {
            return false;
        }
        at += count;
    } while (at < usages.size());
    return true;
}

bool Feature4522DisableKeysByUsage::SendUsagesUpToLimit(const std::vector<unsigned int>& usages) {
    unsigned int limit = 0;
    if (!GetUsageLimit(limit)) {
        return false;
    }
    const std::size_t count = std::min<std::size_t>(limit, usages.size());
    return kit::request(*this, {.function = 2, .params = usage_list(usages, 0, count)}).has_value();
}

bool Feature4522DisableKeysByUsage::CallFunction3() {
    return kit::request(*this, {.function = 3}).has_value();
}

} // namespace portix
