/*
 * Declares the feature set class. It combines Feature's request plumbing, FeatureCreator's
 * registration and IFeature0103FeatureSet's calls. The three request calls are overridden, and the
 * reply decoders are public statics, so a payload can be decoded without a device.
 */
#pragma once

#include "features/discovery/interfaces/IFeature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0103FeatureSet : public Feature,
                              public FeatureCreator<Feature0103FeatureSet>,
                              public IFeature0103FeatureSet {
public:
    using Feature::Feature;

    future<GetCountResponse> GetCount() override;
    future<GetFeatureIdResponse> GetFeatureId(int index) override;
    future<GetAllFeatureIdsResponse> GetAllFeatureIds() override;

    static GetCountResponse DecodeGetCount(const std::vector<Byte>& payload);
    // A record starting at `offset`; bytes beyond the payload read as 0.
    static GetFeatureIdResponse DecodeRecord(const std::vector<Byte>& payload, std::size_t offset);
    // The record count and stride come from the first two payload bytes, and records start at byte
    // 2.
    static GetAllFeatureIdsResponse DecodeGetAllFeatureIds(const std::vector<Byte>& payload);
};

} // namespace portix
