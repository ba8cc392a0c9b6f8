// The 14-byte feature-report register exchange of collections whose entry
// carries connection state, and the connection notices they send.

#include "Windows/hid/Win32Device.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "core/LastError.hpp"

namespace portix {

// ---- register exchange ----

namespace {
// Size of every request and answer. Collections whose feature report is shorter cannot exchange
// registers.
constexpr ULONG kRegisterReportBytes = 14;
constexpr std::uint8_t kRegisterSet = 3;
constexpr std::uint8_t kRegisterQuery = 4;
// Answers read before giving up when none is marked ready.
constexpr int kRegisterReads = 10;
} // namespace

bool Win32Device::is_flag_collection(std::uint16_t page, std::uint16_t usage) const {
    return entry_.connection_flag == 1 && usage_page_ == page && usage_ == usage;
}

// The request holds report id 0xF0, the unit at byte 3, and the operation at byte 4. The address
// is little-endian in bytes 6..9 and the value in bytes 10..13: address 0x30000000 goes out as 00
// 00 00 30. An answer counts when byte 1 is nonzero, and its value is little-endian in bytes
// 10..13.
bool Win32Device::register_exchange(std::uint8_t unit, std::uint8_t operation,
                                    std::uint32_t address, std::uint32_t& value) {
    // The exchange uses 14-byte feature reports: a collection whose feature
    // report is shorter cannot carry them.
    if (feature_length_ < kRegisterReportBytes || file_ == INVALID_HANDLE_VALUE) {
        set_last_error_code(ErrorCode::WrongSize);
        return false;
    }
    std::vector<Byte> request{0xF0,
                              0x00,
                              0x08,
                              unit,
                              operation,
                              0x40,
                              static_cast<Byte>(address),
                              static_cast<Byte>(address >> 8),
                              static_cast<Byte>(address >> 16),
                              static_cast<Byte>(address >> 24),
                              static_cast<Byte>(value),
                              static_cast<Byte>(value >> 8),
                              static_cast<Byte>(value >> 16),
                              static_cast<Byte>(value >> 24)};
    const bool sent = system_->HidD_SetFeature(file_, request.data(), kRegisterReportBytes);
    const DWORD send_error = sent ? 0 : system_->GetLastError();
    // Write subscribers see the request whether or not it went out.
    raise_write(request, sent ? ErrorCode::Success : ErrorCode::WriteError, send_error);
    if (!sent) {
        return false;
    }
    for (int read = 0; read < kRegisterReads; ++read) {
        std::vector<Byte> answer(kRegisterReportBytes, 0);
        answer[0] = 0xF0;
        // A failed read ends the exchange at once; subscribers get an empty report with the error.
        if (!system_->HidD_GetFeature(file_, answer.data(), kRegisterReportBytes)) {
            const DWORD error = system_->GetLastError();
            if (write_subscribed_.load()) {
                Producer<Write>::notify(
                    [error](Write* s) { s->onTrafficRead({}, ErrorCode::Success, error); },
                    "Win32Device::Write::onTrafficRead");
            }
            return false;
        }
        if (write_subscribed_.load()) {
            Producer<Write>::notify(
                [answer](Write* s) { s->onTrafficRead(answer, ErrorCode::Success, 0); },
                "Win32Device::Write::onTrafficRead");
        }
        if (answer[1] != 0) {
            value = std::uint32_t{answer[10]} | std::uint32_t{answer[11]} << 8 |
                    std::uint32_t{answer[12]} << 16 | std::uint32_t{answer[13]} << 24;
            return true;
        }
    }
    // After ten answers with byte 1 zero, value keeps what was sent.
    return false;
}

bool Win32Device::query_register(std::uint8_t unit, std::uint32_t address, std::uint32_t& value) {
    // Zeroed first, so a query sends zero in the value bytes and returns zero on failure.
    value = 0;
    return register_exchange(unit, kRegisterQuery, address, value);
}

bool Win32Device::set_register(std::uint8_t unit, std::uint32_t address, std::uint32_t value) {
    return register_exchange(unit, kRegisterSet, address, value);
}

void Win32Device::enable_connection_notices() {
    // A second call writes 1 only if the register reads back something other than 1. A failed
    // query skips the write.
    if (notices_enabled_.load()) {
        std::uint32_t value = 0;
        if (!query_register(0x40, 0x30000000, value) || value == 1) {
            return;
        }
    }
    notices_enabled_.store(true);
    set_register(0x40, 0x30000000, 1);
}

bool Win32Device::is_connected() {
    if (!is_flag_collection(0xFF00, 1)) {
        return true;
    }
    if (!open()) {
        return false;
    }
    enable_connection_notices();
    std::uint32_t value = 0;
    // Asks unit 0x1A register 45; connected only when it answers exactly 1. Collections other than
    // 0xFF00/1 always count as connected.
    return query_register(0x1A, 45, value) && value == 1;
}

bool Win32Device::hardware_reset() {
    if (!is_flag_collection(0xFF00, 1)) {
        return false;
    }
    if (!open()) {
        return false;
    }
    // Returns true once the collection is open, whatever the register write returns.
    set_register(0x40, 0x20000000, 20);
    return true;
}

void Win32Device::on_subscribe(IIHardwareDevice::Connect*) {
    if (!is_flag_collection(0xFF03, 2) || !open()) {
        return;
    }
    // Reads are marked wanted so a later open restarts them. The flag is cleared so the notice
    // register is written without a query first.
    read_wanted_.store(true);
    start_read_thread();
    notices_enabled_.store(false);
    enable_connection_notices();
}

void Win32Device::connection_notice(const std::vector<Byte>& report) {
    if (report.size() < 2) {
        return;
    }
    auto self = shared_from_this();
    // Byte 1 equal to 1 means connected. Any other value, 0 for example, gives a fast disconnect
    // and then a disconnect. Reports under 2 bytes are ignored, and self keeps the device alive
    // through the handlers.
    if (report[1] == 1) {
        Producer<Connect>::notify([self](Connect* s) { s->onConnect(self); },
                                  "Win32Device::Connect::onConnect");
        return;
    }
    Producer<FastDisconnect>::notify([](FastDisconnect* s) { s->onFastDisconnect(); },
                                     "Win32Device::FastDisconnect::onFastDisconnect");
    Producer<Connect>::notify([self](Connect* s) { s->onDisconnect(self); },
                              "Win32Device::Connect::onDisconnect");
}
} // namespace portix
