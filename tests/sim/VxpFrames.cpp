// Report layouts of a simulated wheel (see VxpFrames.hpp).
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest::frames {

namespace {

// Bytes past the end read as 0, so even an empty request yields a full header.
std::uint8_t at(const Bytes& bytes, std::size_t i) {
    return i < bytes.size() ? bytes[i] : 0;
}

// The request's bytes 1 to 3 (device index, feature index, function and software id) are echoed
// under the new report id so the host can pair reply and request.
Bytes header_of(std::uint8_t report_id, const Bytes& request) {
    return {report_id, at(request, 1), at(request, 2), at(request, 3)};
}

} // namespace

// Report ids other than 0x10 and 0x11, such as the VLP ones, keep their length. An empty report
// has no id to look at.
Bytes pad_report(Bytes report) {
    if (report.empty()) {
        return report;
    }
    std::size_t length = 0;
    if (report[0] == kShortReportId) {
        length = kShortReportLength;
    } else if (report[0] == kLongReportId) {
        length = kLongReportLength;
    }
    if (report.size() < length) {
        report.resize(length, 0);
    }
    return report;
}

// Byte 3 takes the function in the high nibble and the software id in the low nibble: function 1
// with software id 0xA gives 0x1A. More than three parameters overflow 7 bytes and switch to 0x11.
Bytes make_request(std::uint8_t feature_index, std::uint8_t function, std::uint8_t software_id,
                   const Bytes& params) {
    Bytes frame{kShortReportId, kHostDeviceIndex, feature_index,
                static_cast<std::uint8_t>((function << 4) | (software_id & 0x0F))};
    frame.insert(frame.end(), params.begin(), params.end());
    if (frame.size() > kShortReportLength) {
        frame[0] = kLongReportId;
    }
    return frame;
}

Bytes make_reply(const Bytes& request, const Bytes& payload, bool allow_short) {
    // Only a payload of at most 3 bytes (7 - 4) fits a short report. A long reply carries at most
    // 16 payload bytes.
    const bool fits_short = payload.size() <= kShortReportLength - kHeaderLength;
    Bytes reply = header_of(allow_short && fits_short ? kShortReportId : kLongReportId, request);
    const std::size_t n = std::min(payload.size(), kLongPayloadLength);
    reply.insert(reply.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    return pad_report(std::move(reply));
}

Bytes make_error_reply(const Bytes& request, std::uint8_t code, const Bytes& extra) {
    // The 0xFF marker in byte 2 moves the feature index and the function byte one place later. The
    // loop adds at most 14 extra bytes, so the report never exceeds 20.
    Bytes reply{kLongReportId, at(request, 1), kErrorMarker, at(request, 2), at(request, 3), code};
    for (std::size_t i = 0; i < extra.size() && reply.size() < kLongReportLength; ++i) {
        reply.push_back(extra[i]);
    }
    return pad_report(std::move(reply));
}

// Built at its full 7 bytes, so it needs no padding.
Bytes make_vxp10_error_reply(const Bytes& request, std::uint8_t code) {
    return {
        kShortReportId, at(request, 1), kVxp10ErrorMarker, at(request, 2), at(request, 3), code, 0};
}

Bytes make_notification(std::uint8_t feature_index, std::uint8_t event, const Bytes& payload) {
    // A notification is a foreign reply with software id 0, so the event lands in the high nibble.
    return make_foreign_reply(feature_index, event, 0, payload);
}

Bytes make_foreign_reply(std::uint8_t feature_index, std::uint8_t function,
                         std::uint8_t software_id, const Bytes& payload) {
    // A synthetic long request with the host device index feeds make_reply. allow_short stays
    // false, so the result is always a 20-byte 0x11 report.
    Bytes request{kLongReportId, kHostDeviceIndex, feature_index,
                  static_cast<std::uint8_t>((function << 4) | (software_id & 0x0F))};
    return make_reply(request, payload);
}

// Four header bytes plus the control byte take 5 of the report_length + 1 frame bytes: 19 leaves
// 15, 63 leaves 59. Lengths of 4 or less give 1.
std::size_t vlp_fragment_payload(std::size_t report_length) {
    return report_length > kHeaderLength ? report_length - kHeaderLength : 1;
}

Bytes make_vlp_frame(std::uint8_t report_id, const Bytes& header, std::uint8_t control,
                     const Bytes& chunk, std::size_t report_length) {
    Bytes frame = header_of(report_id, header);
    frame.push_back(control);
    frame.insert(frame.end(), chunk.begin(), chunk.end());
    // Frames are only padded, never cut; a chunk longer than one fragment makes a longer frame.
    if (frame.size() < report_length + 1) {
        frame.resize(report_length + 1, 0);
    }
    return frame;
}

Bytes make_vlp_error_reply(const Bytes& request, std::uint8_t code, std::size_t report_length) {
    // Unlike make_error_reply, this keeps the request's own report id (0x13 or 0x14).
    Bytes reply{at(request, 0), at(request, 1), kErrorMarker, at(request, 2), at(request, 3), code};
    if (reply.size() < report_length + 1) {
        reply.resize(report_length + 1, 0);
    }
    return reply;
}

Bytes make_vlp_notification(std::uint8_t report_id, std::uint8_t feature_index, std::uint8_t event,
                            const Bytes& payload, std::size_t report_length) {
    // The event goes in the high nibble with software id 0. The payload is cut to one fragment,
    // and the control byte marks that frame as both first and last.
    const Bytes header{report_id, kHostDeviceIndex, feature_index,
                       static_cast<std::uint8_t>(event << 4)};
    Bytes chunk = payload;
    if (chunk.size() > vlp_fragment_payload(report_length)) {
        chunk.resize(vlp_fragment_payload(report_length));
    }
    return make_vlp_frame(report_id, header, kVlpFirst | kVlpLast | kVlpAlways, chunk,
                          report_length);
}

} // namespace ffbtest::frames
