/*
 * Sends caller-chosen manufacturing commands. Only the low four bits of the given function number
 * are used, so 0x12 and 0x02 both send function 2. The caller's parameters go out unchanged, and
 * the whole reply, at least one byte, is returned. Every device report is forwarded to
 * test-response listeners with its event index and payload.
 */
#include "features/power_lighting/Feature1801ManufacturingMode.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1801ManufacturingMode::Feature1801ManufacturingMode(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1801ManufacturingMode::RunCommand(std::uint8_t function, std::vector<Byte> parameters,
                                              std::vector<Byte>* reply) {
    // Oversized parameters fail here before any request is made.
    if (!kit::params_fit(parameters)) {
        return false;
    }
    // Only the low 4 bits fit the function nibble of the request.
    auto p = kit::request(
        *this, {.function = function & 0x0F, .params = std::move(parameters), .min_length = 1});
    if (!p) {
        return false;
    }
    // Nothing in the reply is checked beyond the one-byte minimum; it is passed through whole.
    kit::output(reply, std::move(*p));
    return true;
}

void Feature1801ManufacturingMode::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // Every report index is forwarded, as with the generic test feature.
    kit::publish(*this, &GenericResponse::onTestResponse,
                 "Feature1801ManufacturingMode::GenericResponse::onTestResponse",
                 static_cast<int>(event_index), payload);
}

} // namespace portix
