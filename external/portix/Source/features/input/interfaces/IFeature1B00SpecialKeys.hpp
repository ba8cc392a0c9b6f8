#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// Special keys (0x1B00): the device's controls by 16-bit control id and its
// key reports, whatever their event index.
class IIFeature1B00SpecialKeys {
public:
    class KeyReport {
    public:
        // The four control ids of a key report, zeros included.
        virtual void onKeyChange(std::vector<unsigned> /*ctrlIds*/) {}
        virtual ~KeyReport() = default;
    };

    virtual ~IIFeature1B00SpecialKeys() = default;
    virtual bool GetCount(int* count) = 0;
    virtual bool GetCtrlIdInfo(int index, int* ctrlId, int* word2, std::uint8_t* byte4) = 0;
};

class IFeature1B00SpecialKeys : public IIFeature1B00SpecialKeys,
                                public Producer<IIFeature1B00SpecialKeys::KeyReport> {
public:
    ~IFeature1B00SpecialKeys() override = default;
};

} // namespace portix
