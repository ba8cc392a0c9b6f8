/*
 * Declares feature 0x8071 in two layers: IIFeature8071RGBEffects holds the record types and the
 * pure virtual requests, and IFeature8071RGBEffects adds a Producer of its Report so that
 * listeners can subscribe to the three notifications. Most requests return a bool and fill a
 * record or outputs that the caller owns. SetEffectByIndex also has a form that returns a future
 * instead of a bool. Records start zeroed, so a field that a failed call leaves alone reads as 0.
 */
#pragma once

// RGB effects (0x8071): lighting clusters with their effects, the device's
// information records, effects started by position, and sync, user-activity
// and cluster-change notifications passed on as raw payloads.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

class IIFeature8071RGBEffects {
public:
    struct RgbEffectsInfo {
        std::uint16_t first = 0;
        std::int32_t second = 0;
        std::int32_t third = 0;
        std::uint16_t fourth = 0;
    };

    struct RgbClusterInfo {
        std::int32_t clusterIndex = 0;
        std::int32_t first = 0;
        std::int32_t second = 0;
        std::int32_t third = 0;
    };

    struct RgbEffectInfo {
        // Starts at -1, unlike every other field here, so an untouched record does not hold effect
        // id 0.
        std::int32_t effectId = -1;
        std::uint16_t first = 0;
        std::uint16_t second = 0;
    };

    // Filled from seven pages of function 0; the selectors are the caller's.
    struct PagedInfo {
        // Set by the caller before GetPagedInfo; every field below comes from the device.
        std::uint8_t firstSelector = 0;
        std::uint8_t secondSelector = 0;
        std::uint8_t page0Byte0 = 0;
        std::uint16_t page0Word1 = 0;
        std::uint16_t page0Word3 = 0;
        std::uint16_t page1Word0 = 0;
        std::uint16_t page1Word2 = 0;
        std::uint16_t page1Word4 = 0;
        std::uint8_t page1Byte6 = 0;
        // Eleven bytes from page 2, five from page 3, and thirty-two spread over pages 4 to 6.
        std::array<std::uint8_t, 11> page2 = {};
        std::array<std::uint8_t, 5> page3 = {};
        std::array<std::uint8_t, 32> pages4to6 = {};
    };

    struct WordQuartet {
        std::int32_t w0 = 0;
        std::int32_t w1 = 0;
        std::int32_t w2 = 0;
        std::int32_t w3 = 0;
    };

    // Every handler does nothing by default, so a listener overrides only the notifications it
    // wants.
    class Report {
    public:
        virtual void onSyncReport(const std::vector<Byte>& /*payload*/) {}
        virtual void onUserActivity(const std::vector<Byte>& /*payload*/) {}
        virtual void onRGBClusterChanged(const std::vector<Byte>& /*payload*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8071RGBEffects() = default;
    virtual bool GetInfo(RgbEffectsInfo& info) = 0;
    virtual bool GetRgbClusterInfo(Byte clusterIndex, RgbClusterInfo& info) = 0;
    virtual bool GetRgbClusterEffectInfo(Byte clusterIndex, Byte effectIndex,
                                         RgbEffectInfo& info) = 0;
    // The record is written only once all seven pages are in.
    virtual bool GetPagedInfo(PagedInfo& info) = 0;
    virtual bool SetEffectByIndex(Byte clusterIndex, Byte effectIndex,
                                  const std::vector<Byte>& params) = 0;
    // Takes the same arguments as SetEffectByIndex, but its outcome comes through the returned
    // future, not a bool.
    virtual future<void> SetEffectByIndex_Async(Byte clusterIndex, Byte effectIndex,
                                                const std::vector<Byte>& params) = 0;
    // Every output may be null.
    virtual bool GetSettingsById(std::uint16_t id, Byte* out1, Byte* out2, Byte* out3, Byte* out4,
                                 Byte* out5, Byte* out6, Byte* out7) = 0;
    // Takes the seven values that GetSettingsById reads out, as a fixed array, so none can be left
    // off.
    virtual bool SetSettingsById(std::uint16_t id, const std::array<Byte, 7>& values) = 0;
    // Reads into int32_t, while SetBytePair writes Byte values.
    virtual bool GetBytePair(std::int32_t& first, std::int32_t& second) = 0;
    virtual bool SetBytePair(Byte first, Byte second) = 0;
    virtual bool GetWordQuartet(Byte first, const Byte& second, WordQuartet& quartet) = 0;
    virtual bool SetTwoBytes(Byte first, Byte second) = 0;
    // Reads one value and a pair of 16-bit words, the same shape that SetWordTriple sends.
    virtual bool GetWordTriple(std::int32_t& value,
                               std::pair<std::uint16_t, std::uint16_t>& pair) = 0;
    virtual bool SetWordTriple(std::uint16_t value,
                               const std::pair<std::uint16_t, std::uint16_t>& pair) = 0;
    virtual bool GetByteSetting(std::int32_t& value) = 0;
    virtual bool SetByteSetting(Byte value) = 0;
    // Waits until the trigger has been written; no reply is expected.
    virtual bool SendTrigger() = 0;
    virtual bool SetIndexedWord(Byte index, std::uint16_t value) = 0;
};

class IFeature8071RGBEffects : public IIFeature8071RGBEffects,
                               public Producer<IIFeature8071RGBEffects::Report> {
public:
    ~IFeature8071RGBEffects() override = default;
};

} // namespace portix
