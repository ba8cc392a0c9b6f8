/*
 * Answers request packets in process, through one shared instance guarded by a mutex. take gathers
 * each packet's 5-byte header and payload into message_. When a packet ends the request, take pads
 * it and lets answer overwrite the payload in place with the reply. answer picks the reply by
 * feature and function, and a few functions keep a byte or a switch in stored_ and switches_
 * between requests.
 */
#include "Windows/hid/LocalResponder.hpp"

#include <algorithm>
#include <initializer_list>

namespace portix {
namespace {

constexpr std::size_t kHeader = 5;
constexpr std::size_t kShortMessage = 32;

} // namespace

LocalResponder& LocalResponder::shared() {
    static LocalResponder responder;
    return responder;
}

LocalResponder::LocalResponder() : message_(kMessageBytes, 0) {}

std::optional<std::vector<Byte>> LocalResponder::take(const std::vector<Byte>& packet) {
    // Header bytes are read only from a packet that has them.
    if (packet.size() < kHeader) {
        return std::nullopt;
    }
    std::lock_guard lock(responder_mutex_);
    const Byte flags = packet[4];
    // Bit 0x80 starts a new request: the header is copied and filling restarts right after it.
    if ((flags & 0x80) != 0) {
        std::copy_n(packet.begin(), kHeader, message_.begin());
        position_ = kHeader;
    }
    if (position_ < kMessageBytes) {
        // Payload past the buffer's end is dropped, so position_ never passes kMessageBytes.
        const std::size_t part =
            std::min(packet.size() - kHeader, kMessageBytes - static_cast<std::size_t>(position_));
        std::copy_n(packet.begin() + kHeader, part, message_.begin() + position_);
        position_ += static_cast<std::uint32_t>(part);
    }
    if ((flags & 0x40) != 0) {
        // For example, a start-and-end packet of 20 bytes leaves position_ at 20, which is at most
        // 32. The request is padded with zeros to 32 bytes, marked 0x13, and answer gets a request
        // length of 27.
        const std::size_t end = position_ <= kShortMessage ? kShortMessage : kMessageBytes;
        message_[0] = end == kShortMessage ? 0x13 : 0x14;
        // The fill starts no lower than the end of the header, so the header bytes are never
        // zeroed.
        std::fill(message_.begin() + std::max<std::size_t>(position_, kHeader),
                  message_.begin() + end, 0);
        position_ = static_cast<std::uint32_t>(end);
        message_[4] = static_cast<Byte>((flags & 0x0F) | 0xC0);
        const std::size_t length =
            answer(packet[2], static_cast<std::uint8_t>(packet[3] >> 4), position_ - kHeader);
        // answer counts the reply length from the payload start, so the header is added back.
        return std::vector<Byte>(message_.begin(), message_.begin() + kHeader + length);
    }
    if ((flags & 0x20) != 0) {
        // Bit 0x20 without 0x40 gets only a 5-byte acknowledgement, echoing the packet's header
        // with the top three flag bits set.
        return std::vector<Byte>{0x13, packet[1], packet[2], packet[3],
                                 static_cast<Byte>(flags | 0xE0)};
    }
    return std::nullopt;
}

std::size_t LocalResponder::answer(std::uint8_t feature, std::uint8_t function,
                                   std::size_t request_length) {
    // Replies are written over the request payload, so each case reads its inputs from p before
    // put overwrites them. put returns the end offset, which is the reply length: put(2, seven
    // bytes) gives 9.
    Byte* p = message_.data() + kHeader;
    auto put = [p](std::size_t at, std::initializer_list<Byte> bytes) {
        std::copy(bytes.begin(), bytes.end(), p + at);
        return at + bytes.size();
    };
    const Byte identity[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xF0, 0xF1, 0x00};
    switch (feature) {
    case 0:
        if (function == 0) {
            // When the request does not start with 0x01 0x03, the request payload is echoed back
            // at its own length.
            return p[0] == 0x01 && p[1] == 0x03 ? put(2, {0x01, 0, 0, 0, 0, 0, 0x20})
                                                : request_length;
        }
        if (function == 1) {
            return put(0, {0x01, 0x00, 0x00, 0x03, 0x0D, 0x40});
        }
        if (function == 2) {
            return 8;
        }
        break;
    case 1:
        if (function == 0) {
            return put(0, {0x05});
        }
        if (function == 1) {
            switch (p[0]) {
            case 1:
                return put(1, {0x01, 0x03, 0, 0, 0, 0, 0, 0x20});
            case 2:
                return put(1, {0x01, 0x04, 0, 0, 0, 0x03, 0x0D, 0x40});
            case 3:
                return put(1, {0x19, 0xA0, 0, 0, 0, 0x03, 0x0D, 0x40});
            case 4:
            case 5:
                return put(1, {0x19, 0xA1, 0, 0, 0, 0x03, 0x0D, 0x40});
            default:
                return request_length;
            }
        }
        break;
    case 2:
        if (function == 0) {
            Byte sum = 0;
            // Without bit 0 in the fifth payload byte, the reply is a single 0.
            if ((p[4] & 1) != 0) {
                // The byte count is big-endian, from the first four payload bytes, and the sum
                // wraps modulo 256. For example, a count of 3 with a request length of 27 sums
                // payload bytes 5, 6 and 7.
                const std::uint32_t count = (std::uint32_t{p[0]} << 24) |
                                            (std::uint32_t{p[1]} << 16) |
                                            (std::uint32_t{p[2]} << 8) | p[3];
                // Only bytes of the request itself are summed.
                for (std::size_t at = 5; at < 5 + std::size_t{count} && at < request_length; ++at) {
                    sum = static_cast<Byte>(sum + p[at]);
                }
            }
            p[0] = sum;
            return 1;
        }
        break;
    case 3:
        switch (function) {
        case 0:
            return put(0, {0x03, 0x03, 0x28, 0x74, 0x74, 0x1E, 0x00, 0x00, 0x07, 0x03, 0x01});
        case 1:
            return 2;
        case 2:
            std::copy(std::begin(identity), std::end(identity), p);
            return sizeof(identity);
        case 3:
            // stored_ and switches_ keep their values across requests: index 0 serves feature 3,
            // and features 4 and 5 use their slot.
            stored_[0] = p[0];
            return 1;
        case 4:
            p[0] = stored_[0];
            return 1;
        case 5:
            switches_[0] = (p[1] & 1) != 0;
            return put(0, {0x00, static_cast<Byte>(switches_[0] ? 1 : 0)});
        case 6:
            return put(0, {0x00, static_cast<Byte>(switches_[0] ? 1 : 0)});
        default:
            break;
        }
        break;
    case 4:
    case 5: {
        const std::size_t slot = feature - 3u; // B for 4, C for 5
        switch (function) {
        case 0:
            return put(0, {static_cast<Byte>(feature == 4 ? 0x01 : 0x02), 0x00, 0x28, 0x1E, 0x00,
                           0x00, 0x00, 0x1F});
        case 1:
            return layout(p[0]);
        case 2:
            return put(0, {0x00, p[2]});
        case 3:
            std::copy(std::begin(identity), std::end(identity), p);
            return sizeof(identity);
        case 4:
            stored_[slot] = p[0];
            return 1;
        case 5:
            p[0] = stored_[slot];
            return 1;
        case 6:
            switches_[slot] = (p[1] & 1) != 0;
            return put(0, {0x00, static_cast<Byte>(switches_[slot] ? 1 : 0)});
        case 7:
            return put(0, {0x00, static_cast<Byte>(switches_[slot] ? 1 : 0)});
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    // For an unmatched feature or function, the request payload is returned as the reply.
    return request_length;
}

std::size_t LocalResponder::layout(std::uint8_t rows_choice) {
    // Choice 2 gives 4 rows of 6 with a step of 90 and a size of 80. Any other value gives 3 by 3
    // with a step of 126 and a size of 116.
    const int rows = rows_choice == 2 ? 4 : 3;
    const int columns = rows_choice == 2 ? 6 : 3;
    const int step = rows_choice == 2 ? 90 : 126;
    const int size = rows_choice == 2 ? 80 : 116;
    Byte* p = message_.data() + kHeader;
    auto be16 = [](Byte* at, int value) {
        at[0] = static_cast<Byte>(value >> 8);
        at[1] = static_cast<Byte>(value);
    };
    p[0] = 0x01;
    p[1] = 0x00;
    p[2] = 0x64;
    // Width and height span the grid plus a margin of 10: 6 × 90 + 10 = 550 by 4 × 90 + 10 = 370
    // for choice 2, and 388 square otherwise.
    be16(p + 3, columns * step + 10);
    be16(p + 5, rows * step + 10);
    p[7] = static_cast<Byte>(rows * columns);
    p[8] = 0x00;
    // Each 9-byte entry is a 0x01 byte followed by x, y, width and height, all as 16-bit
    // big-endian values.
    Byte* entry = p + 9;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            entry[0] = 0x01;
            be16(entry + 1, 10 + column * step);
            be16(entry + 3, 10 + row * step);
            be16(entry + 5, size);
            be16(entry + 7, size);
            entry += 9;
        }
    }
    // A 9-byte grid header plus 9 bytes per entry: 225 bytes for choice 2 and 90 otherwise. The
    // buffer after the header must hold that many bytes.
    return 9 + 9 * static_cast<std::size_t>(rows * columns);
}

} // namespace portix
