/*
 * Declares Feature8100OnboardProfiles over the Feature base, its FeatureCreator mixin and
 * IFeature8100OnboardProfiles. It offers mode and active-profile control, memory reads and block
 * writes addressed by Word values, resolution access for the active profile, and a handler for
 * profile and resolution reports.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8100OnboardProfiles.hpp"

namespace portix {

class Feature8100OnboardProfiles : public Feature,
                                   public FeatureCreator<Feature8100OnboardProfiles>,
                                   public IFeature8100OnboardProfiles {
public:
    Feature8100OnboardProfiles(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind);

    bool GetOnboardProfilesInfo(OnboardProfilesInfo& info) override;
    bool SetOnboardMode(bool onboard) override;
    bool GetOnboardMode(bool& onboard) override;
    bool SetActiveProfile(ProfileId profile) override;
    bool GetActiveProfile(ProfileId& profile) override;
    // Reads at least count bytes; the overload without count reads one sixteen-byte block.
    bool MemoryRead(Word first, Word second, Byte count, std::vector<Byte>& data) override;
    bool MemoryRead(Word first, Word second, std::vector<Byte>& data) override;
    bool MemoryWriteStart(Word first, Word second, Word third) override;
    // block must hold 1 to 16 bytes; word receives the two-byte big-endian reply.
    bool MemoryWrite(const std::vector<Byte>& block, int& word) override;
    bool MemoryWriteEnd() override;
    bool SendWordPair(Word first, Word second) override;
    bool QueryWord(Word word, std::vector<Byte>& reply) override;
    bool GetActiveProfileResolution(int& resolution) override;
    bool SetActiveProfileResolution(int resolution) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
