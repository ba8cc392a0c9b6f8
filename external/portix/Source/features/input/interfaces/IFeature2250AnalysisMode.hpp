#pragma once

#include "core/Producer.hpp"

namespace portix {

// Analysis mode (0x2250): a mode with one flag, four 32-bit values to fetch,
// and the mode and data requests of other software.
class IIFeature2250AnalysisMode {
public:
    class Event {
    public:
        virtual void onModeChanged(unsigned int /*softwareId*/, bool /*enabled*/) {}
        virtual void onDataFetched(unsigned int /*softwareId*/, unsigned int, unsigned int,
                                   unsigned int, unsigned int) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature2250AnalysisMode() = default;
    virtual bool GetMode(bool& enabled, bool* flag) = 0;
    // Claims the device's configuration first.
    virtual bool SetMode(unsigned char mode) = 0;
    virtual bool FetchData(unsigned int& first, unsigned int& second, unsigned int& third,
                           unsigned int& fourth) = 0;
};

class IFeature2250AnalysisMode : public IIFeature2250AnalysisMode,
                                 public Producer<IIFeature2250AnalysisMode::Event> {
public:
    ~IFeature2250AnalysisMode() override = default;
};

} // namespace portix
