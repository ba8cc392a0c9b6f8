#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Special keys and mouse buttons (0x1B04): the device's controls by 16-bit
// control id, how each one is reported, and the reports of controls, raw
// pointer motion and raw wheel motion. Every request has an asynchronous form
// and a synchronous one that waits for it. Short replies are not errors:
// missing bytes read as 0.
class IIFeature1B04SpecialKeys {
public:
    struct GetCountResponse {
        int count = 0;
    };
    struct GetCtrlIdInfoResponse {
        unsigned int ctrlId = 0;
        unsigned int word2 = 0;
        std::uint8_t byte4 = 0;
        unsigned int byte5 = 0;
        unsigned int byte6 = 0;
        std::uint8_t byte7 = 0;
        std::uint8_t byte8 = 0;
    };
    struct GetCtrlIdReportingResponse {
        std::uint8_t reportingFlags = 0;
        unsigned int reportingValue = 0;
        std::uint8_t reportingExtra = 0;
    };
    struct GetCapabilitiesResponse {
        int capabilities = 0;
    };

    class KeyReport {
    public:
        // The four control ids of a key report, zeros included.
        virtual void onKeyChange(std::vector<unsigned> /*ctrlIds*/) {}
        // Reporting set by other software: flag bits 1 and 0, then the value.
        virtual void OnKeyDiverted(unsigned /*softwareId*/, unsigned /*ctrlId*/, bool, bool,
                                   unsigned) {}
        // Five (control id, event byte) pairs.
        virtual void onKeyEvents(std::vector<unsigned> /*ctrlIds*/,
                                 std::vector<unsigned> /*eventBytes*/) {}
        virtual ~KeyReport() = default;
    };
    class RawXYReport {
    public:
        virtual void onRawXY(int /*x*/, int /*y*/) {}
        virtual ~RawXYReport() = default;
    };
    class RawWheelReport {
    public:
        virtual void onRawWheel(bool, unsigned, int) {}
        virtual ~RawWheelReport() = default;
    };

    virtual ~IIFeature1B04SpecialKeys() = default;
    virtual bool GetCount(int* count) = 0;
    virtual future<GetCountResponse> GetCountAsync() = 0;
    virtual bool GetCtrlIdInfo(unsigned index, unsigned* ctrlId, unsigned* word2,
                               std::uint8_t* byte4, unsigned* byte5, unsigned* byte6,
                               std::uint8_t* byte7, std::uint8_t* byte8) = 0;
    virtual future<GetCtrlIdInfoResponse> GetCtrlIdInfoAsync(int index) = 0;
    virtual bool GetCtrlIdReporting(unsigned ctrlId, std::uint8_t* reportingFlags,
                                    unsigned* reportingValue, std::uint8_t* reportingExtra) = 0;
    virtual future<GetCtrlIdReportingResponse> GetCtrlIdReportingAsync(int ctrlId) = 0;
    // Claims the device's configuration first; when that fails nothing is
    // sent and the future is satisfied.
    virtual future<void> SetCtrlIdReportingAsync(int ctrlId, std::uint8_t reportingFlags,
                                                 int reportingValue,
                                                 std::uint8_t reportingExtra) = 0;
    virtual bool GetCapabilities(int* capabilities) = 0;
    virtual future<GetCapabilitiesResponse> GetCapabilitiesAsync() = 0;
    virtual future<void> ResetAllReportSettingsAsync() = 0;
    virtual bool SetCtrlIdReporting(unsigned ctrlId, std::uint8_t reportingFlags,
                                    int reportingValue, std::uint8_t reportingExtra) = 0;
    virtual bool ResetAllReportSettings() = 0;
};

class IFeature1B04SpecialKeys : public IIFeature1B04SpecialKeys,
                                public Producer<IIFeature1B04SpecialKeys::KeyReport>,
                                public Producer<IIFeature1B04SpecialKeys::RawXYReport>,
                                public Producer<IIFeature1B04SpecialKeys::RawWheelReport> {
public:
    ~IFeature1B04SpecialKeys() override = default;
};

} // namespace portix
