/*
 * Implements firmware-update data transfer. Image blocks go out through SendBlock, which checks
 * their size and chooses one of four data functions from the block's sequence value. The reply of
 * a block is either published to Report subscribers or returned as a DfuCmdDataResult. Functions 4
 * and 5 are separate commands, and function 5 waits for no reply. The blocking wrappers wait on
 * the asynchronous calls, and wait_for turns a PortixException into a last error.
 */
#include "features/device_info/Feature00d0DFU.hpp"

#include <type_traits>

#include "core/LastError.hpp"
#include "core/sync_get.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kFunction4 = 4;
constexpr int kFunction5 = 5;
// Status byte 4 must be there to be read.
constexpr std::size_t kReplyLength = 5;
// A status report leads with a 32-bit value.
constexpr std::size_t kReportLength = 4;
constexpr const char* kStatusLabel = "IFeature00d0DFU::Report::onDfuStatus";

// Cycles through functions 0 to 3: sequence 0 gives 1, 2 gives 3, 3 gives 0 and 4 gives 1 again.
// Function numbers 4 and 5 are never produced.
int data_function(unsigned sequence) {
    return static_cast<int>((sequence + 1u) & 3u);
}

// Blocks until the future settles. For a void future, out is not used and may be null.
template <class T>
bool wait_for(future<T> pending, T* out) {
    try {
        if constexpr (std::is_void_v<T>) {
            pending.get();
        } else {
            *out = pending.get();
        }
        return true;
    } catch (const PortixException& e) {
        // Only PortixException is caught; the failure it carries becomes the last error.
        set_last_error_from_exception(e);
        return false;
    }
}

} // namespace

Feature00d0DFU::Feature00d0DFU(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                               int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Field order is status from byte 4, then the whole reply, then a sequence of 0.
// DfuCmdDataWithResult_async overwrites that sequence afterwards.
IIFeature00d0DFU::DfuCmdDataResult Feature00d0DFU::DecodeResult(const std::vector<Byte>& payload) {
    return DfuCmdDataResult{payload::u8(payload, 4), payload, 0};
}

future<std::vector<Byte>> Feature00d0DFU::SendBlock(unsigned sequence, std::vector<Byte> data) {
    // An oversized block yields an already failed future and is never sent.
    if (data.size() > kit::kMaxParams) {
        return kit::refuse_params<std::vector<Byte>>();
    }
    return send_async(data_function(sequence), data, 0, {}, {}, 0, 0);
}

future<IIFeature00d0DFU::DfuCmdDataResult>
Feature00d0DFU::SendDfuFunction4_async(std::vector<Byte> params) {
    if (params.size() > kit::kMaxParams) {
        return kit::refuse_params<DfuCmdDataResult>();
    }
    // kReplyLength is passed as the minimum reply length, so DecodeResult only sees replies that
    // have byte 4.
    return kit::request_async(
        *this, {.function = kFunction4, .params = std::move(params), .min_length = kReplyLength},
        "", &DecodeResult);
}

bool Feature00d0DFU::SendDfuFunction4(std::vector<Byte> params, int& status,
                                      std::vector<Byte>* reply) {
    DfuCmdDataResult result;
    // On failure, status and reply stay untouched and the last error comes from the caught
    // exception.
    if (!wait_for(SendDfuFunction4_async(std::move(params)), &result)) {
        return false;
    }
    status = result.status;
    kit::output(reply, result.data);
    return true;
}

future<void> Feature00d0DFU::DfuCmdData_async(unsigned sequence, std::vector<Byte> data) {
    // The future keeps the feature alive until the reply is published.
    auto self = std::static_pointer_cast<Feature00d0DFU>(Feature::shared_from_this());
    // The subscribers receive sequence + 1 and the whole reply; for example, the reply to block 7
    // is published with 8.
    return kit::decode(
        SendBlock(sequence, std::move(data)), "",
        [self, next = sequence + 1u](const std::vector<Byte>& payload) {
            const auto result = DecodeResult(payload);
            kit::publish(*self, &Report::onDfuStatus, kStatusLabel, next, result.data);
        },
        kReplyLength);
}

future<IIFeature00d0DFU::DfuCmdDataResult>
Feature00d0DFU::DfuCmdDataWithResult_async(unsigned sequence, std::vector<Byte> data) {
    return kit::decode(
        SendBlock(sequence, std::move(data)), "",
        [next = sequence + 1u](const std::vector<Byte>& payload) {
            auto result = DecodeResult(payload);
            // The result carries sequence + 1 so the caller can tell which block the reply
            // answers; block 7 gives 8.
            result.sequence = static_cast<std::int32_t>(next);
            return result;
        },
        kReplyLength);
}

future<void> Feature00d0DFU::SendDfuFunction5_async(std::uint8_t value) {
    // The value is the only parameter byte.
    return send_no_response_async(kFunction5, {value});
}

bool Feature00d0DFU::DfuCmdData(unsigned sequence, std::vector<Byte> data) {
    // This succeeds only after the reply has been decoded and published.
    return wait_for<void>(DfuCmdData_async(sequence, std::move(data)), nullptr);
}

bool Feature00d0DFU::SendDfuFunction5(std::uint8_t value) {
    return sync_get(SendDfuFunction5_async(value));
}

// Every event index is handled alike.
void Feature00d0DFU::onFeatureReport(unsigned /*event_index*/, const std::vector<Byte>& payload) {
    if (payload.size() < kReportLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    // The status is the big-endian value of bytes 0 to 3; for example, 00 00 01 02 gives 258.
    // Subscribers get the full payload.
    kit::publish(*this, &Report::onDfuStatus, kStatusLabel,
                 static_cast<unsigned int>(payload::be32(payload, 0)), payload);
}

} // namespace portix
