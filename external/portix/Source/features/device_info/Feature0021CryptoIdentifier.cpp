/*
 * Reads a device's 32-byte identifier as two 16-byte halves and asks the device to regenerate it.
 * A regenerate reply that reaches onUnexpectedResponse is published as onRegenerateIdentifier with
 * its software id.
 */
#include "features/device_info/Feature0021CryptoIdentifier.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetFirstHalf = 0;
constexpr int kGetSecondHalf = 1;
constexpr int kRegenerate = 2;
constexpr std::size_t kHalf = 16;

} // namespace

Feature0021CryptoIdentifier::Feature0021CryptoIdentifier(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature0021CryptoIdentifier::GetIdentifier(std::vector<Byte>* identifier) {
    // A null output fails before any request is sent.
    if (identifier == nullptr) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    identifier->clear();
    // Reads the first half, then the second, each taking only the first 16 bytes of its reply. If
    // the second request fails, the output keeps the first 16 bytes.
    for (const int function : {kGetFirstHalf, kGetSecondHalf}) {
        const auto p = kit::request(*this, {.function = function, .min_length = kHalf});
        if (!p) {
            return false;
        }
        identifier->insert(identifier->end(), p->begin(),
                           p->begin() + static_cast<std::ptrdiff_t>(kHalf));
    }
    return true;
}

bool Feature0021CryptoIdentifier::RegenerateIdentifier() {
    return kit::request(*this, {.function = kRegenerate}).has_value();
}

void Feature0021CryptoIdentifier::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                       const std::vector<Byte>& /*payload*/) {
    // Only regenerate replies are published; the payload is not read.
    if (function != kRegenerate) {
        return;
    }
    kit::publish(*this, &RegenDetect::onRegenerateIdentifier,
                 "Feature0021CryptoIdentifier::RegenDetect::onRegenerateIdentifier",
                 static_cast<unsigned int>(software_id));
}

} // namespace portix
