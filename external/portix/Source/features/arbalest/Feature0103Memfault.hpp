#pragma once

#include <memory>
#include <vector>

#include "features/arbalest/interfaces/IFeature0103Memfault.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0103Memfault : public Feature,
                            public FeatureCreator<Feature0103Memfault>,
                            public IFeature0103Memfault {
public:
    Feature0103Memfault(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    future<SubmoduleInfo> getSubmoduleInfo() override;
    future<ChunkData> getMemfaultChunks(std::uint8_t index) override;

    // Event 0 announces debug chunks with the submodule list. An empty list
    // tells nobody; a count beyond the payload throws std::out_of_range.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
