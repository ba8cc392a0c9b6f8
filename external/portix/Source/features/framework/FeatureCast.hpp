#pragma once

#include <memory>

#include "core/LastError.hpp"
#include "features/framework/Feature.hpp"

namespace portix {

// The feature as its interface T, sharing ownership; empty with last error
// WrongType when it is not a T. The feature must be owned by a shared pointer.
template <class T>
std::shared_ptr<T> feature_cast(const std::shared_ptr<IFeature>& feature) {
    std::shared_ptr<T> result;
    if (feature) {
        result = std::dynamic_pointer_cast<T>(feature->shared_from_this());
    }
    if (!result) {
        set_last_error(ErrorCode::WrongType, "cannot cast feature to proper type", 0);
    }
    return result;
}

} // namespace portix
