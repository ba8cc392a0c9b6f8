#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/ErrorStatus.hpp"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace portix {

// The exception of the library. Its message is "PortixException" followed by
// the text form of its status; it never changes after construction, so an
// exception pointer to it may be rethrown on any thread.
class PortixException : public std::runtime_error {
public:
    explicit PortixException(ErrorStatus status);
    PortixException(ErrorCode code, const char* detail, std::uint32_t sys,
                    const std::vector<Byte>& payload);
    ~PortixException() override;

    ErrorStatus status() const;

private:
    ErrorStatus status_;
};

// One class per failure code, named after it: PortixExceptionDeviceRemoved
// for DeviceRemoved and so on. They add no data; catch sites pick them by type.
#define PORTIX_DECLARE_EXCEPTION_CLASS(number, name)                                               \
    class PortixException##name : public PortixException {                                         \
    public:                                                                                        \
        explicit PortixException##name(const char* detail = nullptr, std::uint32_t sys = 0,        \
                                       const std::vector<Byte>& payload = {})                      \
            : PortixException(ErrorCode::name, detail, sys, payload) {}                            \
    };
PORTIX_FAILURE_CODES(PORTIX_DECLARE_EXCEPTION_CLASS)
#undef PORTIX_DECLARE_EXCEPTION_CLASS

// An exception pointer to a new exception for the status: the class of its
// effective code (built from the effective detail, number and payload, without
// the nested chain) for codes 1 to 110, otherwise a plain PortixException that
// keeps the whole status.
std::exception_ptr make_exception_ptr_from_status(ErrorStatus status);

} // namespace portix
