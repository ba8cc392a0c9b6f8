#pragma once

// Onboard profiles (0x8100): the profiles a gaming device keeps in its own
// memory: a summary of that memory, onboard or host control, the active
// profile and its resolution, block reads and start/blocks/end writes.

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8100OnboardProfiles {
public:
    // A 16-bit profile identifier as the device sends it.
    enum ProfileId : std::uint32_t {};
    using Word = std::uint16_t;

    struct OnboardProfilesInfo {
        std::uint32_t byte0 = 0;
        std::uint32_t byte1 = 0;
        std::uint32_t byte2 = 0;
        std::uint32_t byte3 = 0;
        std::uint32_t byte4 = 0;
        std::uint32_t byte5 = 0;
        std::uint32_t byte6 = 0;
        std::uint32_t word78 = 0;
        bool bits01IsTwo = false;
        bool bits23IsTwo = false;
        std::uint32_t bits45 = 0;
    };

    class Report {
    public:
        virtual void onProfileActivated(ProfileId /*profile*/) {}
        virtual void onActiveProfileResolutionChanged(int /*resolution*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8100OnboardProfiles() = default;
    virtual bool GetOnboardProfilesInfo(OnboardProfilesInfo& info) = 0;
    virtual bool SetOnboardMode(bool onboard) = 0;
    virtual bool GetOnboardMode(bool& onboard) = 0;
    virtual bool SetActiveProfile(ProfileId profile) = 0;
    virtual bool GetActiveProfile(ProfileId& profile) = 0;
    // Both reads hand over the whole reply payload: the one with a count needs
    // `count` bytes of it, the other 16.
    virtual bool MemoryRead(Word first, Word second, Byte count, std::vector<Byte>& data) = 0;
    virtual bool MemoryRead(Word first, Word second, std::vector<Byte>& data) = 0;
    virtual bool MemoryWriteStart(Word first, Word second, Word third) = 0;
    // A block of 1 to 16 bytes, sent zero-filled to 16; others are refused.
    virtual bool MemoryWrite(const std::vector<Byte>& block, int& word) = 0;
    virtual bool MemoryWriteEnd() = 0;
    virtual bool SendWordPair(Word first, Word second) = 0;
    virtual bool QueryWord(Word word, std::vector<Byte>& reply) = 0;
    virtual bool GetActiveProfileResolution(int& resolution) = 0;
    virtual bool SetActiveProfileResolution(int resolution) = 0;
};

class IFeature8100OnboardProfiles : public IIFeature8100OnboardProfiles,
                                    public Producer<IIFeature8100OnboardProfiles::Report> {
public:
    ~IFeature8100OnboardProfiles() override = default;
};

} // namespace portix
