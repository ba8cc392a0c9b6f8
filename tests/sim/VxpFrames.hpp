// Byte layouts of the VXP 2.0, VXP 1.0 and VLP reports that a wheel exchanges with the
// host, built the way the device builds them, for the simulated peers and for tests
// that hand-craft reports.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstddef>
#include <cstdint>

namespace ffbtest::frames {

inline constexpr std::uint8_t kShortReportId = 0x10;
inline constexpr std::uint8_t kLongReportId = 0x11;
inline constexpr std::uint8_t kVlpShortReportId = 0x13;
inline constexpr std::uint8_t kVlpLongReportId = 0x14;

inline constexpr std::size_t kShortReportLength = 7;
inline constexpr std::size_t kLongReportLength = 20;
inline constexpr std::size_t kHeaderLength = 4;
inline constexpr std::size_t kLongPayloadLength = kLongReportLength - kHeaderLength;

inline constexpr std::uint8_t kHostDeviceIndex = 0xFF;
inline constexpr std::uint8_t kErrorMarker = 0xFF; // byte 2 of a VXP 2.0 / Arbalest / VLP error
inline constexpr std::uint8_t kVxp10ErrorMarker = 0x8F; // byte 2 of a VXP 1.0 error

// VLP control byte (byte 4 of every 0x13/0x14 frame).
inline constexpr std::uint8_t kVlpFirst = 0x80;
inline constexpr std::uint8_t kVlpLast = 0x40;
inline constexpr std::uint8_t kVlpAlways = 0x20;

// Error bytes (byte 5 of an error reply).
namespace vxp20 {
inline constexpr std::uint8_t kUnknown = 1;
inline constexpr std::uint8_t kInvalidArgument = 2;
inline constexpr std::uint8_t kOutOfRange = 3;
inline constexpr std::uint8_t kHwError = 4;
inline constexpr std::uint8_t kNotAllowed = 5;
inline constexpr std::uint8_t kInvalidFeatureIndex = 6;
inline constexpr std::uint8_t kInvalidFunctionId = 7;
inline constexpr std::uint8_t kBusy = 8;
inline constexpr std::uint8_t kUnsupported = 9;
} // namespace vxp20
namespace arbalest {
inline constexpr std::uint8_t kInvalidFeature = 1;
inline constexpr std::uint8_t kInvalidFunctionId = 2;
inline constexpr std::uint8_t kInvalidParam = 5;
inline constexpr std::uint8_t kBusy = 9;
} // namespace arbalest
namespace vxp10 {
inline constexpr std::uint8_t kInvalidSubid = 1;
} // namespace vxp10

// Zero-pads a report to the HID length of its report id: 7 bytes for 0x10, 20 for
// 0x11; other ids and longer reports are returned unchanged.
Bytes pad_report(Bytes report);

// A request as the host's feature code frames it (before the transport pads it):
// 0x10, or 0x11 when longer than 7 bytes.
Bytes make_request(std::uint8_t feature_index, std::uint8_t function, std::uint8_t software_id,
                   const Bytes& params);

// A reply to `request` (its bytes 1 to 3 echoed) carrying `payload`, padded like HID.
// Long (0x11, 20 bytes) unless `allow_short` and the payload fits a 0x10 report.
// A payload longer than 16 bytes is cut, as the report cannot carry it.
Bytes make_reply(const Bytes& request, const Bytes& payload, bool allow_short = false);

// The VXP 2.0 / Arbalest error reply to `request`: [0x11, dev, 0xFF, index, fn|swid,
// code, extra...] padded to 20 bytes. `extra` lands in bytes 6 and following.
Bytes make_error_reply(const Bytes& request, std::uint8_t code, const Bytes& extra = {});

// The VXP 1.0 error reply to `request`: [0x10, dev, 0x8F, byte 2, byte 3, code, 0].
Bytes make_vxp10_error_reply(const Bytes& request, std::uint8_t code);

// An event report of a feature: software id 0, event in the high nibble of byte 3.
Bytes make_notification(std::uint8_t feature_index, std::uint8_t event, const Bytes& payload);

// A reply that answers a request of another program (its software id) on the device.
Bytes make_foreign_reply(std::uint8_t feature_index, std::uint8_t function,
                         std::uint8_t software_id, const Bytes& payload);

// VLP frames. `report_length` is the HID report length without the report id, so a
// frame is report_length + 1 bytes and carries report_length - 4 payload bytes.
std::size_t vlp_fragment_payload(std::size_t report_length);
Bytes make_vlp_frame(std::uint8_t report_id, const Bytes& header, std::uint8_t control,
                     const Bytes& chunk, std::size_t report_length);
Bytes make_vlp_error_reply(const Bytes& request, std::uint8_t code, std::size_t report_length);
Bytes make_vlp_notification(std::uint8_t report_id, std::uint8_t feature_index, std::uint8_t event,
                            const Bytes& payload, std::size_t report_length);

} // namespace ffbtest::frames
