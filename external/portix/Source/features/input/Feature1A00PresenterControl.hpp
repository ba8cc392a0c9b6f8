/*
 * Declares the presenter-control feature object. The Feature base receives its id, index, device
 * link and protocol kind, FeatureCreator is instantiated on the class itself, and the
 * IFeature1A00PresenterControl interface supplies the four overrides.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1A00PresenterControl.hpp"

namespace portix {

class Feature1A00PresenterControl : public Feature,
                                    public FeatureCreator<Feature1A00PresenterControl>,
                                    public IFeature1A00PresenterControl {
public:
    // Only forwards all four arguments to Feature.
    Feature1A00PresenterControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    bool GetPresenterValue(std::uint16_t* value) override;
    bool SetPresenterValue(std::uint16_t v, std::uint8_t w) override;
    bool SetPresenterSettings(std::uint8_t a, std::uint8_t b, std::uint16_t c, std::uint8_t d,
                              std::uint16_t e, std::uint8_t f, std::uint8_t g, std::uint8_t h,
                              std::uint8_t i) override;
    // The pointers receive results only on success, and h also needs a reply of at least ten
    // bytes.
    bool GetPresenterSettings(std::uint8_t* a, std::uint16_t* b, std::uint8_t* c, std::uint16_t* d,
                              std::uint8_t* e, std::uint8_t* f, std::uint8_t* g,
                              std::uint8_t* h) override;
};

} // namespace portix
