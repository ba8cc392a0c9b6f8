#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace portix {

// A failure code with its details. A status whose `nested` is set stands for
// that exception: its effective values are those of the innermost status of
// the nested chain.
struct ErrorStatus {
    ErrorCode code = ErrorCode::Success;
    // Not owned: only texts with static storage (string literals) are stored,
    // so a status and its copies may outlive the code that raised it.
    const char* detail = nullptr;
    // The operating-system error of a failed call, or a device's raw error
    // number for an error reply; 0 when there is none.
    std::uint32_t sys = 0;
    std::vector<Byte> payload;
    std::exception_ptr nested;

    ErrorStatus() = default;
    ErrorStatus(ErrorCode code, const char* detail = nullptr, std::uint32_t sys = 0,
                std::vector<Byte> payload = {}, std::exception_ptr nested = nullptr)
        : code(code), detail(detail), sys(sys), payload(std::move(payload)),
          nested(std::move(nested)) {}

    // "<name>[, <detail>][, sys <sys>]", or the what() of the nested
    // exception. A nested exception that is not a std::exception propagates.
    std::string to_string() const;

    // The status one level down the nested chain: a copy of this status
    // without a nested exception, else the status the nested exception stands
    // for. A nested executor_error is stored as the calling thread's last
    // error first and the result is that record. Nested exceptions of other
    // kinds propagate.
    ErrorStatus flatten() const;

    ErrorCode effective_code() const;
    const char* effective_detail() const;
    std::uint32_t effective_sys() const;
    std::vector<Byte> effective_payload() const;

    // Makes this status the calling thread's last error (the innermost status
    // when nested); true only for a plain status with code Success.
    bool set_last_error() const;
};

} // namespace portix
