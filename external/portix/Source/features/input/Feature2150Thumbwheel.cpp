/*
 * Implements a thumbwheel feature over request and reply calls: three function numbers read the
 * wheel's info, read its reporting settings and set them, and each reply is cut into big-endian
 * words and single bits by offset. Wheel events that arrive as feature reports are checked for
 * length and then published to listeners. When a set-reporting reply arrives that this object did
 * not ask for, the reporting is read back through background_ on the thread pool. The result is
 * then published with the sender's software id.
 */
#include "features/input/Feature2150Thumbwheel.hpp"

#include "core/job_queue.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetReporting = 1;
constexpr int kSetReporting = 2;

constexpr std::size_t kInfoLength = 8;
constexpr std::size_t kReportingLength = 2;
constexpr std::size_t kEventLength = 6;

// Bit n of the byte at offset; for a byte 0x06, n=1 gives true and n=0 gives false.
bool bit(const std::vector<Byte>& p, std::size_t offset, int n) {
    return ((payload::u8(p, offset) >> n) & 1) != 0;
}

} // namespace

Feature2150Thumbwheel::Feature2150Thumbwheel(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind),
      background_(executor(threadpool()), this) {}

bool Feature2150Thumbwheel::GetThumbwheelInfo(std::uint16_t* value0, std::uint16_t* value1,
                                              bool* flag, bool* capability0, bool* capability1,
                                              bool* capability2, bool* capability3,
                                              std::uint16_t* value2) {
    // Needs all eight bytes: words at 0, 2 and 6, a flag in bit 0 of byte 4, and four capability
    // bits in bits 0 to 3 of byte 5.
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = kInfoLength});
    if (!p) {
        return false;
    }
    kit::output(value0, payload::be16(*p, 0));
    kit::output(value1, payload::be16(*p, 2));
    kit::output(flag, bit(*p, 4, 0));
    kit::output(capability0, bit(*p, 5, 0));
    kit::output(capability1, bit(*p, 5, 1));
    kit::output(capability2, bit(*p, 5, 2));
    kit::output(capability3, bit(*p, 5, 3));
    kit::output(value2, payload::be16(*p, 6));
    return true;
}

bool Feature2150Thumbwheel::GetThumbwheelReporting(std::uint8_t* mode, bool* flag0, bool* flag1,
                                                   bool* flag2) {
    const auto p = kit::request(*this, {.function = kGetReporting, .min_length = kReportingLength});
    if (!p) {
        return false;
    }
    const auto m = payload::u8(*p, 0);
    // A mode above 1 fails the call only when the caller asked for the mode, and the bits of byte
    // 1 are then not written.
    if (mode != nullptr && m > 1) {
        return false;
    }
    kit::output(mode, m);
    kit::output(flag0, bit(*p, 1, 0));
    kit::output(flag1, bit(*p, 1, 1));
    kit::output(flag2, bit(*p, 1, 2));
    return true;
}

bool Feature2150Thumbwheel::SetThumbwheelReporting(std::uint8_t mode, bool flag0) {
    // Nothing is sent unless ensure_configured succeeds first.
    if (!ensure_configured()) {
        return false;
    }
    // Two parameter bytes go out: the mode as given, and flag0 as 0 or 1. Any reply counts as
    // success, and its contents are not read.
    return kit::request(*this, {.function = kSetReporting,
                                .params = {mode, static_cast<Byte>(flag0 ? 1 : 0)}})
        .has_value();
}

void Feature2150Thumbwheel::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Only event 0 with at least six bytes is published; anything else is dropped without an
    // error.
    if (event_index != 0 || payload.size() < kEventLength) {
        return;
    }
    // Published fields: the word at 0, the word at 2 widened to unsigned, byte 4, and bits 1 to 3
    // of byte 5.
    kit::publish(*this, &Event::OnThumbwheelEvent,
                 "Feature2150Thumbwheel::Event::OnThumbwheelEvent", payload::be16(payload, 0),
                 static_cast<unsigned int>(payload::be16(payload, 2)), payload::u8(payload, 4),
                 bit(payload, 5, 1), bit(payload, 5, 2), bit(payload, 5, 3));
}

void Feature2150Thumbwheel::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                 const std::vector<Byte>& /*payload*/) {
    // Unasked-for replies to any other function are ignored.
    if (function != kSetReporting) {
        return;
    }
    // The echo is not decoded: the reporting is read back from the device,
    // which must not happen on the thread that delivers its replies.
    try {
        background_
            .async(
                [this, software_id] {
                    // The zero defaults never go out on their own: an event is published only when
                    // the read-back succeeds.
                    std::uint8_t mode = 0;
                    bool flag0 = false;
                    if (GetThumbwheelReporting(&mode, &flag0, nullptr, nullptr)) {
                        kit::publish(*this, &Event::OnThumbwheelReportingChanged,
                                     "Feature2150Thumbwheel::Event::OnThumbwheelReportingChanged",
                                     software_id, mode, flag0);
                    }
                },
                "")
            .ignore();
    } catch (const std::bad_weak_ptr&) {
        // Being destroyed: nobody is left to tell.
    }
}

} // namespace portix
