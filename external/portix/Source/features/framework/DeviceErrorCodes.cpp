/*
 * Turns a device error byte into an ErrorCode by adding it to the first code of the matching
 * protocol's range. This depends on each range being contiguous in the enum. Bytes outside a range
 * get that protocol's unknown-error code.
 */
#include "features/framework/DeviceErrorCodes.hpp"

namespace portix {

ErrorCode vxp10_error_code(unsigned error_byte) {
    // For example, byte 3 gives the third code after Vxp10Success.
    if (error_byte <= 12) {
        return static_cast<ErrorCode>(static_cast<int>(ErrorCode::Vxp10Success) +
                                      static_cast<int>(error_byte));
    }
    return ErrorCode::Vxp10UnknownError;
}

ErrorCode vxp20_error_code(unsigned error_byte) {
    if (error_byte <= 9) {
        return static_cast<ErrorCode>(static_cast<int>(ErrorCode::Vxp20NoError) +
                                      static_cast<int>(error_byte));
    }
    return ErrorCode::Vxp20UnknownError;
}

ErrorCode arbpp_error_code(unsigned error_byte) {
    if (error_byte <= 12) {
        return static_cast<ErrorCode>(static_cast<int>(ErrorCode::ArbppNoError) +
                                      static_cast<int>(error_byte));
    }
    // The device numbers NotAuthorized 14 and leaves 13 unassigned.
    if (error_byte == 14) {
        return ErrorCode::ArbppNotAuthorized;
    }
    return ErrorCode::ArbppUnknownError;
}

ErrorCode device_error_code(unsigned error_index, int protocol, unsigned error_byte) {
    // An index of 0x8F selects VXP 1.0 whatever the protocol. Otherwise protocol 4 uses the
    // Arbalest table and every other protocol the VXP 2.0 table.
    if (error_index == kVxp10ErrorSubId) {
        return vxp10_error_code(error_byte);
    }
    if (protocol == 4) {
        return arbpp_error_code(error_byte);
    }
    return vxp20_error_code(error_byte);
}

} // namespace portix
