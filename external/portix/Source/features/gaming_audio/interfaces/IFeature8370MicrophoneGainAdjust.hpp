#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Microphone gain adjust (0x8370): microphone information and typed microphone
// settings; level lists, mute changes and setting changes as events.
class IIFeature8370MicrophoneGainAdjust {
public:
    // One typed setting; its type (0 to 7) travels beside it and says which
    // members are in use: 0 `value` as a truth value, 1 to 4 `value` as a byte,
    // 5 and 7 everything from `bit0` to `byte8`, 6 everything but `byte7` and
    // `byte8`. Truth values are one byte each, 0 or 1.
    struct FeatureInfo {
        union {
            std::uint8_t value = 0;
            std::uint8_t bit0;
        };
        std::uint8_t bit1 = 0;
        std::uint8_t bit2 = 0;
        std::uint16_t bytes1to2 = 0;
        std::uint16_t bytes3to4 = 0;
        std::uint8_t byte5 = 0;
        std::uint8_t byte6 = 0;
        std::uint8_t byte7 = 0;
        std::uint8_t byte8 = 0;
    };

    class Report {
    public:
        virtual void onMicLevelChanged(int, std::vector<unsigned char>) {}
        virtual void onMicMuteChanged(int, bool) {}
        virtual void onMicFeatureInfoChanged(int, int, FeatureInfo) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8370MicrophoneGainAdjust() = default;
    virtual bool getInfo(unsigned int& value) = 0;
    virtual bool getMicInfo(int mic, unsigned int& r0, unsigned int& r1, unsigned int& r2) = 0;
    virtual bool getMicFeature(int mic, int index, unsigned int& r0, unsigned int& r1,
                               unsigned int& r2, unsigned int& r3) = 0;
    // False without a last error of its own for a type above 7; r0, r1 and
    // type are written then, info is not.
    virtual bool getMicFeatureInfo(int mic, int index, unsigned int& r0, unsigned int& r1,
                                   unsigned int& type, FeatureInfo& info) = 0;
    virtual bool setMicFeature(int mic, int type, int value, unsigned int& r0, unsigned int& r1,
                               unsigned int& r2) = 0;
    virtual bool setMicFeatureInfo(int mic, Byte type, const FeatureInfo& info) = 0;
};

class IFeature8370MicrophoneGainAdjust
    : public IIFeature8370MicrophoneGainAdjust,
      public Producer<IIFeature8370MicrophoneGainAdjust::Report> {
public:
    ~IFeature8370MicrophoneGainAdjust() override = default;
};

} // namespace portix
