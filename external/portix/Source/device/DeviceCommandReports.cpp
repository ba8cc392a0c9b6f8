// Command monitor events: every command sent and every failure of one.

#include "device/Device.hpp"

#include "core/LastError.hpp"

namespace portix {

// Each report costs only an atomic read of the monitoring flag when monitoring is off; no listener
// closure is built.
void Device::report_command_sent(const std::vector<Byte>& request) {
    if (!command_monitoring_.load()) {
        return;
    }
    // The request vector is captured by value, so every listener reads its own copy, not the
    // caller's buffer.
    Producer<IIDevice::CommandMonitor>::notify(
        [request](IIDevice::CommandMonitor* s) { s->onCommandSent(request); },
        "Device::CommandMonitor::onCommandSent");
}

void Device::report_command_failed(unsigned code, unsigned system_error) {
    if (!command_monitoring_.load()) {
        return;
    }
    Producer<IIDevice::CommandMonitor>::notify(
        [code, system_error](IIDevice::CommandMonitor* s) {
            s->onCommandFailed(code, system_error);
        },
        "Device::CommandMonitor::onCommandFailed");
}

void Device::report_command_failed_from_last_error() {
    // Forwards the code and system error from the last error status.
    const auto status = last_error_status();
    report_command_failed(unsigned(status.code), status.sys);
}

} // namespace portix
