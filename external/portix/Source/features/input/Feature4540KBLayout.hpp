/*
 * Declares a single-getter class over Feature, FeatureCreator and IFeature4540KBLayout.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4540KBLayout.hpp"

namespace portix {

class Feature4540KBLayout : public Feature,
                            public FeatureCreator<Feature4540KBLayout>,
                            public IFeature4540KBLayout {
public:
    Feature4540KBLayout(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    // Writes byte 0 of a cacheable function 0 request into layout, and on failure returns false
    // and leaves it unchanged.
    bool GetLayout(unsigned int& layout) override;
};

} // namespace portix
