#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/arbalest/interfaces/IFeature0101DeviceName.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0101DeviceName : public Feature,
                              public FeatureCreator<Feature0101DeviceName>,
                              public IFeature0101DeviceName {
public:
    Feature0101DeviceName(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    future<GetNameResponse> getName() override;
    future<void> setName(std::string name) override;
    future<GetDefaultNameResponse> getDefaultName() override;
    future<int> getMaxLength() override;

    // Event 0: [length n, n name bytes]. A payload without its length byte
    // throws std::out_of_range, one shorter than n + 1 bytes std::runtime_error;
    // either way nobody is told.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
