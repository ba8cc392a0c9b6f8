/*
 * Implements the base feature object. It holds a feature's id, byte-sized index, type bits,
 * version and value, and reaches its device through a weak pointer, so a removed device is
 * detected instead of kept alive. Requests are framed by make_frame and sent either blocking (send
 * and send_matching, both via send_sync) or as futures (send_async); both paths strip the reply's
 * 4-byte header to leave the payload. Incoming reports go to subscribers first, then to the
 * overridable hooks. A function-local registry maps protocol kind and feature id to creators, and
 * create falls back to a plain Feature.
 */
#include "features/framework/Feature.hpp"

#include <algorithm>

#include <utility>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "features/framework/FeatureRegistry.hpp"
#include "features/framework/PayloadReader.hpp"

namespace portix {

namespace {

// Report ids for short, long and VLP frames. A short frame longer than kShortReportLength bytes is
// sent as long.
constexpr Byte kReportShort = 0x10;
constexpr Byte kReportLong = 0x11;
constexpr Byte kReportVlp = 0x13;
constexpr std::size_t kShortReportLength = 7;
// Report id, 0xFF, feature index and the function byte come before the payload, in requests and
// replies alike.
constexpr std::size_t kHeaderSize = 4;

} // namespace

Feature::Feature(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                 int protocol_kind)
    : feature_id_(feature_id), feature_index_(feature_index & 0xFF), device_(std::move(device)),
      protocol_kind_(protocol_kind) {
    // The feature shares the device's job queue; if the device is already gone, no queue is set.
    if (auto dev = device_.lock()) {
        set_job_queue(dev->job_queue());
    }
}

Feature::~Feature() = default;

int Feature::feature_id() {
    return feature_id_;
}

std::vector<Byte> Feature::make_frame(IDevice& device, int function,
                                      const std::vector<Byte>& params, Byte report_id) const {
    // Byte 0 is the report id, byte 1 is 0xFF, byte 2 the feature index, byte 3 the function in
    // the high nibble and the software id in the low nibble, then the params follow. For example,
    // function 1 with software id 0x0A gives 0x1A.
    std::vector<Byte> frame(4 + params.size());
    frame[0] = report_id;
    frame[1] = 0xFF;
    frame[2] = static_cast<Byte>(feature_index_);
    frame[3] = static_cast<Byte>(((function << 4) | device.software_id()) & 0xFF);
    std::copy(params.begin(), params.end(), frame.begin() + 4);
    // Only the short id is promoted: 3 params give 7 bytes and stay short, while 4 give 8 and
    // become long. VLP frames keep 0x13.
    if (frame[0] == kReportShort && frame.size() > kShortReportLength) {
        frame[0] = kReportLong;
    }
    return frame;
}

// Zero-pads a short payload up to the caller's prior response size and skips reply matching.
bool Feature::send(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
                   unsigned cache_mode) {
    return send_sync(function, params, response, cache_mode, {}, true);
}

bool Feature::send_matching(int function, const std::vector<Byte>& params,
                            std::vector<Byte>& response, unsigned cache_mode,
                            std::vector<std::uint32_t> match_positions) {
    // Unlike send, the payload is not padded, and the device matches replies at the given
    // positions.
    return send_sync(function, params, response, cache_mode, std::move(match_positions), false);
}

bool Feature::send_sync(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
                        unsigned cache_mode, std::vector<std::uint32_t> match_positions,
                        bool keep_length) {
    auto dev = device();
    if (!dev) {
        return false;
    }
    // VLP requests use their own report id and ask the device for fragmented transfer.
    const bool vlp = protocol_kind_ == kProtocolVlp;
    const auto frame = make_frame(*dev, function, params, vlp ? kReportVlp : kReportShort);
    const unsigned options = vlp ? kOptionFragmented : 0u;
    // Blocks until the device request completes.
    const auto reply =
        sync_get(dev->request_async(frame, static_cast<int>(cache_mode), std::move(match_positions),
                                    RequestCheck{}, 0, options));
    if (reply.empty()) {
        // An empty reply after a failed request keeps the request's error.
        if (last_error_status().code == ErrorCode::Success) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
        }
        return false;
    }
    // A reply must hold the 4 header bytes plus at least 3 payload bytes.
    if (reply.size() < kShortReportLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    // Both the feature index and the function/software-id byte must come back unchanged; otherwise
    // the reply is treated as belonging to another command.
    const auto expected_byte3 = static_cast<Byte>(((function << 4) | dev->software_id()) & 0xFF);
    if (reply[2] != frame[2] || reply[3] != expected_byte3) {
        set_last_error(ErrorCode::Failure, "response does not match command", 0);
        return false;
    }
    const std::size_t before = response.size();
    response = payload::tail(reply, kHeaderSize);
    // For example, a response sized to 16 before the call and a 10-byte reply leave 6 payload
    // bytes, padded with zeros to 16. A longer reply is kept whole.
    if (keep_length && response.size() < before) {
        // Callers that sized the vector beforehand read fixed positions.
        response.resize(before, Byte{0});
    }
    return true;
}

// Sends without waiting for a reply. The frame always starts with the short report id (promoted to
// long by size), whatever the protocol kind. If the device is gone, DeviceRemoved is set and the
// future fails with the last-error exception.
future<void> Feature::send_no_response_async(int function, const std::vector<Byte>& params) {
    auto dev = device_.lock();
    if (!dev) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    return dev->send_async(make_frame(*dev, function, params, kReportShort));
}

// Builds the same short-id frame a request would use, without sending it. Returns false, with
// DeviceRemoved set, when the device is gone.
bool Feature::build_request(int function, const std::vector<Byte>& params, std::vector<Byte>& out) {
    auto dev = device();
    if (!dev) {
        return false;
    }
    out = make_frame(*dev, function, params, kReportShort);
    return true;
}

future<std::vector<Byte>> Feature::send_async(int function, const std::vector<Byte>& params,
                                              int cache_mode, RequestCheck check,
                                              std::vector<std::uint32_t> match_positions,
                                              int priority, unsigned options) {
    auto dev = device_.lock();
    // Unlike the blocking path, a missing device fails the future with
    // PortixExceptionDeviceRemoved and leaves the last error untouched.
    if (!dev) {
        return make_exceptional_future<std::vector<Byte>>(PortixExceptionDeviceRemoved());
    }
    const bool vlp = protocol_kind_ == kProtocolVlp;
    if (vlp) {
        options |= kOptionFragmented;
    }
    auto reply = dev->request_async(
        make_frame(*dev, function, params, vlp ? kReportVlp : kReportShort), cache_mode,
        std::move(match_positions), std::move(check), priority, options);
    // The header strip in then runs through immediate_executor, which is attached before the
    // continuation is chained.
    reply.via(immediate_executor());
    return reply.then(
        [](future<std::vector<Byte>> done) { return payload::tail(done.get(), kHeaderSize); },
        "extract feature payload from device response");
}

bool Feature::configured() {
    return configured_.load();
}

// Callers that use this accessor get DeviceRemoved set as the last error when the weak pointer has
// expired.
std::shared_ptr<IDevice> Feature::device() {
    auto dev = device_.lock();
    if (!dev) {
        set_last_error_code(ErrorCode::DeviceRemoved);
    }
    return dev;
}

bool Feature::type_bit7() {
    return type_bit7_;
}
bool Feature::type_bit6() {
    return type_bit6_;
}
bool Feature::type_bit5() {
    return type_bit5_;
}
bool Feature::type_bit4() {
    return type_bit4_;
}
int Feature::feature_index() {
    return feature_index_;
}
int Feature::version() {
    return version_;
}
unsigned Feature::feature_value() {
    return feature_value_;
}
int Feature::protocol_kind() {
    return protocol_kind_;
}

// The qualified call picks the Feature base of enable_shared_from_this. The object must already be
// owned by a shared_ptr.
std::shared_ptr<Feature> Feature::shared_from_this() {
    return std::enable_shared_from_this<Feature>::shared_from_this();
}

void Feature::onFeatureReport(unsigned /*event_index*/, const std::vector<Byte>& /*payload*/) {}

void Feature::onUnexpectedResponse(unsigned /*function*/, unsigned /*software_id*/,
                                   const std::vector<Byte>& /*payload*/) {}

void Feature::onShutdown() {}

// Subscribers are notified first, each lambda holding its own copy of the payload, and then the
// feature's own hook runs. Subscribers receive the event index as int.
void Feature::dispatch_report(unsigned event_index, const std::vector<Byte>& payload) {
    Producer<IIFeature::FeatureReport>::notify(
        [event_index, payload](IIFeature::FeatureReport* s) {
            s->onFeatureReport(static_cast<int>(event_index), payload);
        },
        "Feature::FeatureReport::onFeatureReport");
    onFeatureReport(event_index, payload);
}

void Feature::dispatch_unexpected_response(unsigned function, unsigned software_id,
                                           const std::vector<Byte>& payload) {
    Producer<IIFeature::FeatureReport>::notify(
        [function, software_id, payload](IIFeature::FeatureReport* s) {
            s->onUnexpectedResponse(function, software_id, payload);
        },
        "Feature::FeatureReport::onUnexpectedResponse");
    onUnexpectedResponse(function, software_id, payload);
}

void Feature::dispatch_shutdown() {
    Producer<IIFeature::FeatureReport>::notify([](IIFeature::FeatureReport* s) { s->onShutdown(); },
                                               "Feature::FeatureReport::onShutdown");
    onShutdown();
}

// Returns at once when already configured; otherwise asks the device to configure this feature.
bool Feature::ensure_configured() {
    if (configured_.load()) {
        return true;
    }
    auto dev = device_.lock();
    if (!dev) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    const bool result = dev->set_configured(shared_from_this());
    // The flag follows the device's has_configuration rather than the result, so a true result
    // with no configuration lets the next call try again.
    configured_.store(dev->has_configuration());
    return result;
}

void Feature::clear_configured() {
    configured_.store(false);
}

void Feature::set_type_bits(bool bit7, bool bit6, bool bit5, bool bit4) {
    type_bit7_ = bit7;
    type_bit6_ = bit6;
    type_bit5_ = bit5;
    type_bit4_ = bit4;
}

void Feature::set_version(int version) {
    version_ = version;
}

void Feature::set_feature_value(unsigned value) {
    feature_value_ = value;
}

// Created on first use, so registering from static initialisers in other sources does not depend
// on their initialisation order.
FeatureRegistry& Feature::registry() {
    static FeatureRegistry instance;
    return instance;
}

void Feature::register_creator(const std::type_info& type, int feature_id, Creator creator,
                               int protocol_kind) {
    registry().add(type, feature_id, std::move(creator), protocol_kind);
}

std::shared_ptr<IFeature> Feature::create_registered(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind) {
    // The lookup uses both the protocol kind and the id; a null result means nothing is registered
    // for that pair.
    const auto* creator = registry().creator(protocol_kind, feature_id);
    if (creator == nullptr) {
        return {};
    }
    return (*creator)(feature_id, feature_index, std::move(device), protocol_kind);
}

std::shared_ptr<IFeature> Feature::create(int feature_id, int feature_index,
                                          std::weak_ptr<IDevice> device, int protocol_kind) {
    auto feature = create_registered(feature_id, feature_index, device, protocol_kind);
    if (!feature) {
        // Unknown ids still get an object that can send requests and report
        // events; no typed cast accepts it.
        feature =
            std::make_shared<Feature>(feature_id, feature_index, std::move(device), protocol_kind);
    }
    return feature;
}

// Reverse lookup from a class to its feature id for a protocol kind. Throws
// PortixExceptionFeatureNotPresent when that type has no id for that kind.
unsigned Feature::feature_id_for_type(int protocol_kind, const std::type_info& type) {
    int id = 0;
    if (!registry().feature_id(protocol_kind, type, id)) {
        throw PortixExceptionFeatureNotPresent();
    }
    return static_cast<unsigned>(id);
}

} // namespace portix
