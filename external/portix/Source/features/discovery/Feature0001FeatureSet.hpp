#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "core/weak_executor_from_this.hpp"
#include "features/discovery/interfaces/IFeature0001FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0001FeatureSet : public Feature,
                              public FeatureCreator<Feature0001FeatureSet>,
                              public IFeature0001FeatureSet {
public:
    Feature0001FeatureSet(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetCount(std::uint32_t* count) override;
    future<GetCountResponse> GetCount() override;
    future<GetFeatureIdResponse> GetFeatureId(int featureIndex) override;
    bool GetFeatureId(int featureIndex, int* featureId, bool* typeBit5, bool* typeBit6,
                      bool* typeBit7, int* version, bool* typeBit4) override;

    static GetCountResponse DecodeGetCount(const std::vector<Byte>& payload, bool arbalest);
    // Any kind but 4: one entry at bytes 0-3.
    static GetFeatureIdResponse DecodeGetFeatureId(const std::vector<Byte>& payload);
    // Kind 4: entry count, then 4-byte entries for consecutive indexes. Only
    // entries that lie wholly inside the payload are returned (the first one
    // always, zero-filled when the payload is short).
    static std::vector<GetFeatureIdResponse>
    DecodeArbalestFeatureIds(const std::vector<Byte>& payload);

private:
    std::mutex id_cache_mutex_;
    // Entries beyond the first of kind-4 replies, by feature index.
    std::map<int, GetFeatureIdResponse> id_cache_;
    weak_executor_from_this<Feature> weak_executor_;
};

} // namespace portix
