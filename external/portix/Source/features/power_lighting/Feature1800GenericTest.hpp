/*
 * Declares the generic test feature: one blocking test runner and a report handler that forwards
 * test responses.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1800GenericTest.hpp"

namespace portix {

class Feature1800GenericTest : public Feature,
                               public FeatureCreator<Feature1800GenericTest>,
                               public IFeature1800GenericTest {
public:
    Feature1800GenericTest(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // The parameters are taken by value because the test id is prepended to them before sending.
    bool RunTest(std::uint8_t test_id, std::vector<Byte> parameters,
                 std::vector<Byte>* reply) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
