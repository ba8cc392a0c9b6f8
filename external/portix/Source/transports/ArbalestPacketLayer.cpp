#include "transports/ArbalestPacketLayer.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"

#include <algorithm>
#include <utility>

namespace portix {

namespace {

constexpr unsigned sequence_count = 128;

} // namespace

ArbalestPacketLayer::ArbalestPacketLayer(std::shared_ptr<IHardwareDevice> wrapped,
                                         std::uint32_t packet_size, std::uint32_t header_length)
    : AdapterDevice(std::move(wrapped)), packet_size_(packet_size), header_length_(header_length) {}

future<void> ArbalestPacketLayer::write_async(std::vector<Byte> message, bool blocking,
                                              DeviceInterface channel) {
    const std::size_t header = header_length_;
    if (packet_size_ < 2 || message.size() < header) {
        // A packet with no room for message bytes would never get through
        // the message.
        set_last_error(ErrorCode::ArbppInvalidSize,
                       packet_size_ < 2 ? "Arbalest packet size leaves no room for data"
                                        : "Arbalest message shorter than its header",
                       0);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    const std::size_t chunk = packet_size_ - 1u;
    const std::shared_ptr<IHardwareDevice> target = wrapped();

    future<void> running = make_ready_future();
    unsigned sequence = 0;
    std::size_t offset = header;
    const auto chain = [&](std::size_t end, bool more) {
        std::vector<Byte> packet;
        packet.reserve(header + 1 + (end - offset));
        packet.insert(packet.end(), message.begin(),
                      message.begin() + static_cast<std::ptrdiff_t>(header));
        packet.push_back(static_cast<Byte>((sequence << 1) | (more ? 1u : 0u)));
        packet.insert(packet.end(), message.begin() + static_cast<std::ptrdiff_t>(offset),
                      message.begin() + static_cast<std::ptrdiff_t>(end));
        if (running.is_ready()) {
            // The previous write is done already: send on from this thread
            // rather than through the thread pool.
            running.via(immediate_executor());
        }
        running = running.then(
            [target, packet = std::move(packet), blocking, channel](future<void> previous) mutable {
                previous.get();
                return target->write_async(std::move(packet), blocking, channel);
            },
            "");
        sequence = (sequence + 1) % sequence_count;
        offset = end;
    };
    // Every packet but the last carries a full chunk.
    while (message.size() - offset > chunk) {
        chain(offset + chunk, true);
    }
    chain(message.size(), false);
    return running;
}

void ArbalestPacketLayer::drop_message() {
    expected_sequence_ = 0;
    message_.clear();
    last_packet_.clear();
    oversized_ = false;
}

void ArbalestPacketLayer::onRead(std::vector<Byte> packet, unsigned os_error, unsigned length,
                                 DeviceInterface channel) {
    const std::size_t header = header_length_;
    if (packet.size() < header + 1) {
        // Not a packet (error notifications come as empty reports): passed
        // up as it is, and whatever was under way is lost.
        {
            std::lock_guard lock(reassembly_mutex_);
            drop_message();
        }
        raise_read(std::move(packet), os_error, length, channel,
                   "ArbalestPacketLayer::Read::onRead");
        return;
    }
    const unsigned control = packet[header];
    const unsigned sequence = control >> 1;
    const bool more = (control & 1u) != 0;
    std::vector<Byte> finished;
    {
        std::lock_guard lock(reassembly_mutex_);
        const bool under_way = !last_packet_.empty();
        // After sequence 127 the writer goes on with sequence 0 within the
        // same message; anywhere else sequence 0 starts a new one.
        const bool wraps = under_way && expected_sequence_ == 0;
        if (sequence == 0 && !wraps) {
            if (under_way && packet == last_packet_) {
                // Sent again: taken as a start, the packet with which the
                // message wrapped would raise the message's tail as one of
                // its own. (A first packet sent again restarts the message
                // as it was.)
                return;
            }
            expected_sequence_ = 0;
            oversized_ = false;
            message_.assign(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(header));
        }
        if (sequence != expected_sequence_) {
            // Lost, repeated or out of order: only this packet is dropped,
            // and the message under way still waits for the one it expects.
            return;
        }
        const std::size_t data = packet.size() - header - 1;
        if (!oversized_ && message_.size() + data > max_message_size) {
            // Its packets are still followed to its last one, only not kept:
            // a sequence 0 where it wraps must not start a message of its tail.
            oversized_ = true;
            message_.clear();
        }
        if (!oversized_) {
            message_.insert(message_.end(),
                            packet.begin() + static_cast<std::ptrdiff_t>(header + 1), packet.end());
        }
        if (more) {
            expected_sequence_ = (sequence + 1) % sequence_count;
            last_packet_ = std::move(packet);
        } else {
            if (!oversized_) {
                finished.swap(message_);
            }
            drop_message();
        }
    }
    if (!finished.empty()) {
        const auto size = static_cast<unsigned>(finished.size());
        raise_read(std::move(finished), os_error, size, channel,
                   "ArbalestPacketLayer::Read::onRead");
    }
}

void ArbalestPacketLayer::onFastDisconnect() {
    {
        std::lock_guard lock(reassembly_mutex_);
        drop_message();
    }
    raise_fast_disconnect("ArbalestPacketLayer::FastDisconnect::onFastDisconnect");
}

} // namespace portix
