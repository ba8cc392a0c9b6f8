#pragma once

// Mix-in that gives a concrete feature class T its creator: the function the
// registry calls to make a T inside a shared pointer, so that its weak self
// reference works.

#include <memory>
#include <utility>

#include "features/framework/IFeature.hpp"

namespace portix {

template <class T>
class FeatureCreator {
public:
    static std::shared_ptr<IFeature> create(int feature_id, int feature_index,
                                            std::weak_ptr<IDevice> device, int protocol_kind) {
        return std::make_shared<T>(feature_id, feature_index, std::move(device), protocol_kind);
    }
};

} // namespace portix
