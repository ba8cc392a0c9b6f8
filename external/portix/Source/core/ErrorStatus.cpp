/*
 * Reads a status through its nested exception. to_string and flatten rethrow the stored exception
 * to find its type. The effective_ getters repeat flatten until they reach a status without a
 * nested exception.
 */
#include "core/ErrorStatus.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"

namespace portix {

std::string ErrorStatus::to_string() const {
    // A nested status is described only by its exception's text; this status's own code, detail
    // and sys are not shown.
    if (nested) {
        try {
            std::rethrow_exception(nested);
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::string text = error_code_name(code);
    if (detail != nullptr) {
        text += ", ";
        text += detail;
    }
    if (sys != 0) {
        text += ", sys ";
        text += std::to_string(sys);
    }
    return text;
}

ErrorStatus ErrorStatus::flatten() const {
    if (!nested) {
        return *this;
    }
    try {
        std::rethrow_exception(nested);
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
        return last_error_status();
    } catch (const PortixException& e) {
        return e.status();
    }
}

ErrorCode ErrorStatus::effective_code() const {
    // Each step either returns this status's own value or moves one level down the chain, so the
    // recursion ends at the innermost status.
    return nested ? flatten().effective_code() : code;
}

const char* ErrorStatus::effective_detail() const {
    return nested ? flatten().effective_detail() : detail;
}

std::uint32_t ErrorStatus::effective_sys() const {
    return nested ? flatten().effective_sys() : sys;
}

std::vector<Byte> ErrorStatus::effective_payload() const {
    return nested ? flatten().effective_payload() : payload;
}

} // namespace portix
