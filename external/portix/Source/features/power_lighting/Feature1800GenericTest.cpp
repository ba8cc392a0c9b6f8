/*
 * Runs numbered device tests through request function 0. The test id is put in front of the
 * caller's parameters, and the reply must echo it in byte 0 to count as the answer. Every device
 * report is forwarded unfiltered to test-response listeners, with its event index and payload.
 */
#include "features/power_lighting/Feature1800GenericTest.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1800GenericTest::Feature1800GenericTest(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1800GenericTest::RunTest(std::uint8_t test_id, std::vector<Byte> parameters,
                                     std::vector<Byte>* reply) {
    // The id is inserted before the size check, so it counts toward the parameter limit.
    parameters.insert(parameters.begin(), test_id);
    if (!kit::params_fit(parameters)) {
        return false;
    }
    auto p = kit::request(*this, {.function = 0, .params = std::move(parameters), .min_length = 1});
    if (!p) {
        return false;
    }
    // A reply whose first byte is not the test id fails with CommandResponseInvalid, and reply is
    // not written.
    if (payload::u8(*p, 0) != test_id) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    // The reply keeps the echoed id as byte 0, ahead of the test's own data.
    kit::output(reply, std::move(*p));
    return true;
}

void Feature1800GenericTest::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    // Unlike the force-pairing handler, this forwards every event index, not just one.
    kit::publish(*this, &GenericResponse::onTestResponse,
                 "Feature1800GenericTest::GenericResponse::onTestResponse",
                 static_cast<int>(event_index), payload);
}

} // namespace portix
