/*
 * Declares the lighting-effects feature by joining the shared Feature base, which takes the
 * feature id, index, device and protocol kind, with FeatureCreator and the IFeature8071RGBEffects
 * interface. Every public method overrides the interface. Each issues one device request per call,
 * except GetPagedInfo, which issues seven; SendTrigger waits for no reply. onFeatureReport
 * receives device events and forwards those numbered 0 to 2 to Report listeners.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature8071RGBEffects.hpp"

namespace portix {

class Feature8071RGBEffects : public Feature,
                              public FeatureCreator<Feature8071RGBEffects>,
                              public IFeature8071RGBEffects {
public:
    // The device is held through a weak_ptr, so the feature does not keep it alive.
    Feature8071RGBEffects(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetInfo(RgbEffectsInfo& info) override;
    bool GetRgbClusterInfo(Byte clusterIndex, RgbClusterInfo& info) override;
    bool GetRgbClusterEffectInfo(Byte clusterIndex, Byte effectIndex, RgbEffectInfo& info) override;
    bool GetPagedInfo(PagedInfo& info) override;
    bool SetEffectByIndex(Byte clusterIndex, Byte effectIndex,
                          const std::vector<Byte>& params) override;
    future<void> SetEffectByIndex_Async(Byte clusterIndex, Byte effectIndex,
                                        const std::vector<Byte>& params) override;
    bool GetSettingsById(std::uint16_t id, Byte* out1, Byte* out2, Byte* out3, Byte* out4,
                         Byte* out5, Byte* out6, Byte* out7) override;
    bool SetSettingsById(std::uint16_t id, const std::array<Byte, 7>& values) override;
    bool GetBytePair(std::int32_t& first, std::int32_t& second) override;
    bool SetBytePair(Byte first, Byte second) override;
    bool GetWordQuartet(Byte first, const Byte& second, WordQuartet& quartet) override;
    bool SetTwoBytes(Byte first, Byte second) override;
    bool GetWordTriple(std::int32_t& value, std::pair<std::uint16_t, std::uint16_t>& pair) override;
    bool SetWordTriple(std::uint16_t value,
                       const std::pair<std::uint16_t, std::uint16_t>& pair) override;
    bool GetByteSetting(std::int32_t& value) override;
    bool SetByteSetting(Byte value) override;
    bool SendTrigger() override;
    bool SetIndexedWord(Byte index, std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
