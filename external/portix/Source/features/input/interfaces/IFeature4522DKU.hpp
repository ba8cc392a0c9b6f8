#pragma once

#include <vector>

namespace portix {

// Disable keys by usage (0x4522): lists of key usages, of which only the low
// byte of each is sent, each list ended by 0x00.
class IFeature4522DKU {
public:
    virtual ~IFeature4522DKU() = default;
    virtual bool GetUsageLimit(unsigned int& limit) = 0;
    // In requests of at most 15 usages each.
    virtual bool SendUsagesInChunks(const std::vector<unsigned int>& usages) = 0;
    // At most as many usages as the device's limit; the rest are dropped.
    virtual bool SendUsagesUpToLimit(const std::vector<unsigned int>& usages) = 0;
    virtual bool CallFunction3() = 0;
};

} // namespace portix
