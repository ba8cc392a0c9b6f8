/*
 * Declares the four-byte Fn-inversion class over Feature, FeatureCreator and its interface, with a
 * report handler that ignores the event index.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature40A3FnInversion.hpp"

namespace portix {

class Feature40A3FnInversion : public Feature,
                               public FeatureCreator<Feature40A3FnInversion>,
                               public IFeature40A3FnInversion {
public:
    Feature40A3FnInversion(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // s is read as the request parameter before it is overwritten; z is optional and set through
    // kit::output.
    bool GetFnInversion(std::uint8_t& s, bool& x, bool& y, std::int32_t* z) override;
    bool SetFnInversion(std::uint8_t first, std::uint8_t second) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
