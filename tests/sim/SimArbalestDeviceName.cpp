/*
 * Simulates the name feature of a SimulatedVxpDevice. install attaches it to the device and routes
 * each request for its feature id to handle. handle answers four functions under the name mutex:
 * read name, set name, read default and read maximum length. A successful set also queues event 0
 * with the new name.
 */
#include "tests/sim/SimArbalestDeviceName.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

// [length, bytes...] of a name.
Bytes with_length(const std::string& name) {
    Bytes out;
    out.reserve(name.size() + 1);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

} // namespace

// Reads options_.name rather than the moved-from parameter; options_ is declared before name_, so
// it is already set.
SimArbalestDeviceName::SimArbalestDeviceName(Options options)
    : options_(std::move(options)), name_(options_.name) {}

std::shared_ptr<SimArbalestDeviceName> SimArbalestDeviceName::install(SimulatedVxpDevice& device,
                                                                      Options options) {
    auto feature = std::make_shared<SimArbalestDeviceName>(std::move(options));
    // Reuses the feature's index if the device already has it; the handler is replaced either way.
    const auto existing = device.index_of(kFeatureId);
    feature->feature_index_ = existing ? *existing : device.add_feature(kFeatureId);
    device.set_handler(
        kFeatureId, [feature](const FeatureRequest& request) { return feature->handle(request); });
    return feature;
}

std::string SimArbalestDeviceName::name() const {
    std::lock_guard lock(name_mutex_);
    return name_;
}

FeatureReply SimArbalestDeviceName::handle(const FeatureRequest& request) {
    std::lock_guard lock(name_mutex_);
    const Bytes& p = request.params;
    switch (request.function) {
    case 0: {
        Bytes reply = with_length(name_);
        // With the defaults, the reply is 0x01, 7, then the seven bytes of "Earbuds".
        reply.insert(reply.begin(), options_.name_flags);
        return FeatureReply::payload(reply);
    }
    case 1: {
        if (p.empty()) {
            return FeatureReply::error(frames::arbalest::kInvalidParam);
        }
        // [length, bytes..., 0]: a length beyond what came is taken as far as it came.
        const std::size_t length = std::min<std::size_t>(p[0], p.size() - 1);
        // A refused name leaves the current name unchanged.
        if (length > options_.max_length) {
            return FeatureReply::error(frames::arbalest::kInvalidParam);
        }
        name_.assign(p.begin() + 1, p.begin() + 1 + static_cast<std::ptrdiff_t>(length));
        return FeatureReply::payload({}).then_notify(0, with_length(name_));
    }
    case 2:
        return FeatureReply::payload(with_length(options_.default_name));
    case 3:
        // The reply is the single byte of the limit, 12 by default.
        return FeatureReply::payload({options_.max_length});
    default:
        return FeatureReply::error(frames::arbalest::kInvalidFunctionId);
    }
}

} // namespace ffbtest
