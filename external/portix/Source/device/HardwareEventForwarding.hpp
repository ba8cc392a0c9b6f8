#pragma once

// A transport that stands for another device passes that device's read and
// write events on to its own subscribers. These post them under the label the
// transport gives, one call per event.

#include <utility>
#include <vector>

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "device/interfaces/DeviceInterface.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

namespace portix::hardware_events {

inline void forward_read(IHardwareDevice& to, std::vector<Byte> report, unsigned os_error,
                         unsigned length, DeviceInterface channel, const char* label) {
    to.Producer<IIHardwareDevice::Read>::notify(
        [report = std::move(report), os_error, length, channel](IIHardwareDevice::Read* s) {
            s->onRead(report, os_error, length, channel);
        },
        label);
}

inline void forward_write(IHardwareDevice& to, std::vector<Byte> report, ErrorCode code,
                          unsigned os_error, const char* label) {
    to.Producer<IIHardwareDevice::Write>::notify(
        [report = std::move(report), code, os_error](IIHardwareDevice::Write* s) {
            s->onWrite(report, code, os_error);
        },
        label);
}

inline void forward_traffic_read(IHardwareDevice& to, std::vector<Byte> report, ErrorCode code,
                                 unsigned os_error, const char* label) {
    to.Producer<IIHardwareDevice::Write>::notify(
        [report = std::move(report), code, os_error](IIHardwareDevice::Write* s) {
            s->onTrafficRead(report, code, os_error);
        },
        label);
}

} // namespace portix::hardware_events
