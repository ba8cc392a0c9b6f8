#pragma once

// Frame layout of VXP 1.0 register access, shared by the command files.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"
#include "device/interfaces/IDevice.hpp"

namespace portix::vxp10 {

inline constexpr Byte kShortReportId = 0x10;
inline constexpr Byte kLongReportId = 0x11;
inline constexpr Byte kReceiverIndex = 0xFF;

inline constexpr Byte kSetShort = 0x80;
inline constexpr Byte kGetShort = 0x81;
inline constexpr Byte kSetLong = 0x82;
inline constexpr Byte kGetLong = 0x83;

inline constexpr std::size_t kShortFrameLength = 7;
inline constexpr std::size_t kLongFrameLength = 20;
inline constexpr std::size_t kLongParameterCount = 16;

// A zeroed frame of `length` bytes for the receiver, its first bytes set.
inline std::vector<Byte> frame(std::size_t length, std::initializer_list<Byte> head) {
    std::vector<Byte> bytes(length, Byte{0});
    std::size_t i = 0;
    for (const Byte b : head) {
        if (i == length) {
            break;
        }
        bytes[i++] = b;
    }
    return bytes;
}

// A copy of the answer cut or zero-padded to `length` bytes, so that fixed
// offsets below `length` never read past what the receiver sent.
inline std::vector<Byte> fitted(const std::vector<Byte>& answer, std::size_t length) {
    std::vector<Byte> copy(answer.begin(),
                           answer.begin() + static_cast<std::ptrdiff_t>(
                                                answer.size() < length ? answer.size() : length));
    copy.resize(length, Byte{0});
    return copy;
}

// Every register request: no coalescing with queued requests, priority 0, no
// options.
inline future<std::vector<Byte>> request(const std::shared_ptr<IDevice>& device,
                                         const std::vector<Byte>& frame, int kind = 0,
                                         std::vector<std::uint32_t> match_positions = {}) {
    return device->request_async(frame, kind, std::move(match_positions), RequestCheck{}, 0, 0);
}

} // namespace portix::vxp10
