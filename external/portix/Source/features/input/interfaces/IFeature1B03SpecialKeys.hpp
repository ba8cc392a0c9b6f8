#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// Special keys (0x1B03): the device's controls by 16-bit control id and its
// key reports, whatever their event index.
class IIFeature1B03SpecialKeys {
public:
    class KeyReport {
    public:
        // The four control ids of a key report, zeros included.
        virtual void onKeyChange(std::vector<unsigned> /*ctrlIds*/) {}
        // Reporting set by other software: bit 0 of its flags.
        virtual void OnKeyDiverted(unsigned /*softwareId*/, unsigned /*ctrlId*/, bool) {}
        virtual ~KeyReport() = default;
    };

    virtual ~IIFeature1B03SpecialKeys() = default;
    virtual bool GetCount(int* count) = 0;
    virtual bool GetCtrlIdInfo(int index, int* ctrlId, int* word2, std::uint8_t* byte4) = 0;
    virtual bool GetCtrlIdReporting(int ctrlId, std::uint8_t* reportingFlags) = 0;
    // Claims the device's configuration first.
    virtual bool SetCtrlIdReporting(int ctrlId, std::uint8_t reportingFlags) = 0;
};

class IFeature1B03SpecialKeys : public IIFeature1B03SpecialKeys,
                                public Producer<IIFeature1B03SpecialKeys::KeyReport> {
public:
    ~IFeature1B03SpecialKeys() override = default;
};

} // namespace portix
