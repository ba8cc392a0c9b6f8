#pragma once

// Maps the error byte of a device error reply to the library's error codes.
// A reply with 0x8F in byte 2 is a VXP 1.0 error reply (any protocol); 0xFF in
// byte 2 is the error reply of VXP 2.0, VLP (protocols 3 and 5) or, for
// protocol 4, of the Arbalest family.

#include "core/ErrorCode.hpp"

namespace portix {

inline constexpr unsigned kVxp10ErrorSubId = 0x8F;
inline constexpr unsigned kFeatureErrorIndex = 0xFF;

// 0..12 -> Vxp10Success..Vxp10WrongPinCode, anything else Vxp10UnknownError.
ErrorCode vxp10_error_code(unsigned error_byte);
// 0..9 -> Vxp20NoError..Vxp20Unsupported, anything else Vxp20UnknownError.
ErrorCode vxp20_error_code(unsigned error_byte);
// 0..12 -> ArbppNoError..ArbppMalformed, 14 ArbppNotAuthorized, anything else
// (13 included) ArbppUnknownError.
ErrorCode arbpp_error_code(unsigned error_byte);

// The code of an error reply whose byte 2 is `error_index` (0x8F or 0xFF).
ErrorCode device_error_code(unsigned error_index, int protocol, unsigned error_byte);

} // namespace portix
