/*
 * Declares the per-key lighting feature over the Feature base, FeatureCreator and the
 * IFeature8080PerKeyLighting interface. Public methods override the interface, with blocking and
 * future-returning pairs for the writes. The two product ids select the adjustments applied inside
 * GetInfo and the colour writers.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature8080PerKeyLighting.hpp"

namespace portix {

class Feature8080PerKeyLighting : public Feature,
                                  public FeatureCreator<Feature8080PerKeyLighting>,
                                  public IFeature8080PerKeyLighting {
public:
    // Models whose firmware needs special handling: the first reports a bit of
    // GetInfo's first word it does not have; the second takes only keys 1 and
    // 2 in key group 64.
    static constexpr int kFirstQuirkProductId = 0xC0E1;
    static constexpr int kSecondQuirkProductId = 0xC0E2;

    Feature8080PerKeyLighting(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetInfo(PerKeyInfo& info) override;
    bool GetKeyGroupInfo(std::uint16_t group, KeyGroupInfo& info) override;
    bool GetKeyColors(std::uint16_t group, Byte selector, std::vector<KeyColor>& colors) override;
    bool GetKeyColors(std::uint16_t group, std::vector<KeyColor>& colors) override;
    bool SetKeyColors(std::uint16_t group, const std::vector<KeyColor>& colors) override;
    bool SetAllKeysToColor(std::uint16_t group, Byte c1, Byte c2, Byte c3) override;
    bool Flush(Byte persistence) override;
    bool Flush() override;
    future<void> SetKeyColorsAsync(std::uint16_t group,
                                   const std::vector<KeyColor>& colors) override;
    future<void> SetAllKeysToColorAsync(std::uint16_t group, Byte c1, Byte c2, Byte c3) override;
    future<void> FlushAsync(Byte persistence) override;
    future<void> FlushAsync() override;

private:
    // Returns false when the device is gone or has another product id; it is compared against the
    // two constants above.
    bool is_model(int product_id);
    // Returns the colour list to send for a group: a copy, cut to keys 1 and 2 only in group 64 of
    // the second quirk model.
    std::vector<KeyColor> filtered(std::uint16_t group, const std::vector<KeyColor>& colors);
};

} // namespace portix
