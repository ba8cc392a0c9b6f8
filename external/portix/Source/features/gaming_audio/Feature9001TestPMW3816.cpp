/*
 * Wraps seven device functions of a sensor test feature and forwards two kinds of 16-byte reports
 * to listeners. Every function except readValue goes through the private call helper, which only
 * reports whether the request succeeded; readValue alone returns reply data.
 */
#include "features/gaming_audio/Feature9001TestPMW3816.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kReadValue = 0;
constexpr int kWriteValue = 1;
constexpr int kFunction2 = 2;
constexpr int kFunction3 = 3;
constexpr int kSendWord = 4;
constexpr int kFunction5 = 5;
constexpr int kFunction6 = 6;

constexpr unsigned kTrackingReport = 0;
constexpr unsigned kFrameCaptureReport = 1;
constexpr std::size_t kReportBytes = 16;
// A tracking report is passed on only when its test byte is 0.
constexpr std::size_t kTestByte = 12;

} // namespace

Feature9001TestPMW3816::Feature9001TestPMW3816(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Reply bytes are discarded. params defaults to empty, so functions 2, 3, 5 and 6 send no
// parameters.
bool Feature9001TestPMW3816::call(int function, std::vector<Byte> params) {
    return kit::request(*this, {.function = function, .params = std::move(params)}).has_value();
}

bool Feature9001TestPMW3816::readValue(Byte index, Byte* value) {
    const auto p =
        kit::request(*this, {.function = kReadValue, .params = {index}, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only the first reply byte is used, and at least one is required.
    kit::output(value, payload::u8(*p, 0));
    return true;
}

bool Feature9001TestPMW3816::writeValue(Byte index, Byte value) {
    return call(kWriteValue, {index, value});
}

bool Feature9001TestPMW3816::sendFunction2() {
    return call(kFunction2);
}

bool Feature9001TestPMW3816::sendFunction3() {
    return call(kFunction3);
}

bool Feature9001TestPMW3816::sendWord(unsigned short word) {
    std::vector<Byte> params(2);
    // The word goes out high byte first, so 0x1234 is sent as 0x12, 0x34.
    payload::put_be16(params, 0, word);
    return call(kSendWord, std::move(params));
}

bool Feature9001TestPMW3816::sendFunction5() {
    return call(kFunction5);
}

bool Feature9001TestPMW3816::sendFunction6() {
    return call(kFunction6);
}

void Feature9001TestPMW3816::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    // Short reports are dropped without setting a last error, and unknown event indexes are
    // ignored.
    if (payload.size() < kReportBytes) {
        return;
    }
    if (event_index == kTrackingReport) {
        if (payload::u8(payload, kTestByte) != 0) {
            return;
        }
        // The first two values are little-endian, the others big-endian.
        kit::publish(*this, &Event::OnTrackingReport,
                     "Feature9001TestPMW3816::Event::OnTrackingReport", payload::le16(payload, 0),
                     payload::le16(payload, 2), payload::u8(payload, 4), payload::u8(payload, 5),
                     payload::u8(payload, 6), payload::u8(payload, 7), payload::be16(payload, 8),
                     payload::be16(payload, 10), payload::u8(payload, 13),
                     payload::be16(payload, 14));
    } else if (event_index == kFrameCaptureReport) {
        // Passed on whole, including any bytes past the sixteenth.
        kit::publish(*this, &Event::OnFrameCaptureReport,
                     "Feature9001TestPMW3816::Event::OnFrameCaptureReport", payload);
    }
}

} // namespace portix
