#pragma once

// The type under which features are stored and passed.

#include "core/IJobQueueAccess.hpp"
#include "core/Producer.hpp"
#include "core/executor.hpp"
#include "features/framework/IIFeature.hpp"

namespace portix {

class IFeature : public IIFeature,
                 public Producer<IIFeature::FeatureReport>,
                 public virtual IJobQueueAccess {
public:
    ~IFeature() override = default;
};

} // namespace portix
