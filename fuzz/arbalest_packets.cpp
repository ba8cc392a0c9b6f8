// Link packets as an Arbalest device sends them, through the transport that
// strips its framing and the packet layer that puts messages together: any
// stream of packets is taken without a fault, no message grows past the
// layer's bound, and a message we write comes back whole.
#include "fuzz/support/FuzzInput.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "transports/ArbalestPacketLayer.hpp"
#include "transports/ArbalestTransport.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using portix::Byte;
using Bytes = std::vector<Byte>;

using Input = fuzzing::FuzzInput;

// What the packet layer raises to the protocol side.
class Listener : public portix::Subscriber<portix::IIHardwareDevice::Read>,
                 public portix::Subscriber<portix::IIHardwareDevice::FastDisconnect> {
public:
    void listen(const std::shared_ptr<portix::IHardwareDevice>& device) {
        Subscriber<portix::IIHardwareDevice::Read>::subscribe(device, portix::immediate_executor());
        Subscriber<portix::IIHardwareDevice::FastDisconnect>::subscribe(
            device, portix::immediate_executor());
    }
    void onRead(Bytes report, unsigned, unsigned, portix::DeviceInterface) override {
        // Whatever was put together stays within the layer's bound.
        if (report.size() > portix::ArbalestPacketLayer::max_message_size) {
            std::abort();
        }
        reads.push_back(std::move(report));
    }
    std::vector<Bytes> reads;
};

// Bytes to cut the messages we write from: every chunk differs from its
// neighbours, so that a chunk out of place shows.
const Bytes& message_pattern() {
    static const Bytes pattern = [] {
        Bytes p(0x20000 + 0x100);
        for (std::size_t i = 0; i < p.size(); ++i) {
            p[i] = static_cast<Byte>(i * 7 + i / 251);
        }
        return p;
    }();
    return pattern;
}

// Packets a message of this many bytes is cut into; bounds the work per input.
std::size_t packet_count(std::size_t size, std::size_t header, std::size_t packet_size) {
    const std::size_t chunk = packet_size - 1;
    return size <= header + chunk ? 1 : 1 + (size - header - 1) / chunk;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t setup = in.byte();
    const bool with_transport = (setup & 0x01) != 0;
    const bool accessory = (setup & 0x02) != 0;
    const bool length_byte = (setup & 0x04) != 0;
    const Bytes transport_header(std::size_t{(setup >> 3) & 0x03u}, 0xA5);
    // The device manager builds the layer with a header of report id and
    // device index; a layer alone may be tried with other header lengths.
    const std::uint32_t header = with_transport ? 2u : (setup >> 5) & 0x03u;
    const std::uint32_t packet_size = in.word16() % 1025u;

    ffbtest::FakeHardwareDevice::Options options;
    options.connection_type = accessory ? portix::ArbalestTransport::accessory_connection : 0;
    const auto device = ffbtest::FakeHardwareDevice::create(options);
    std::shared_ptr<portix::IHardwareDevice> below = device;
    if (with_transport) {
        below = std::make_shared<portix::ArbalestTransport>(device, transport_header, length_byte);
    }
    const auto layer = std::make_shared<portix::ArbalestPacketLayer>(below, packet_size, header);
    Listener listener;
    listener.listen(layer);

    // Packets handled per input, each one costly in the layers' events and
    // futures: enough for a message whose sequence wraps.
    std::size_t budget = 300;
    while (!in.empty() && budget > 0) {
        --budget;
        const std::uint8_t op = in.byte();
        switch (op % 4) {
        case 0:
            device->raise_read(in.bytes(in.byte()), op >> 2, 0);
            break;
        case 1:
            device->raise_fast_disconnect();
            break;
        case 2:
            device->raise_read(in.bytes(in.word16()), 0, 0);
            break;
        default: {
            // A message of our own, from a clean state, looped back through
            // the link: it must come up exactly once and whole (as the
            // transport restores it: report id 0x12, device index 0xFF).
            const std::size_t message_size = in.word16() + ((op & 0x04) != 0 ? 0x10000u : 0u);
            const std::uint8_t seed = in.byte();
            if (packet_size < 2 || message_size < header ||
                2 * packet_count(message_size, header, packet_size) > budget) {
                break;
            }
            budget -= 2 * packet_count(message_size, header, packet_size);
            const Bytes& pattern = message_pattern();
            const Bytes message(pattern.begin() + seed, pattern.begin() + seed + message_size);
            device->raise_fast_disconnect();
            const std::size_t sent_before = device->written_reports().size();
            try {
                layer->write_async(message, false, portix::DeviceInterface::Primary).get();
            } catch (const portix::PortixException&) {
                break; // refused by the transport: too long for its length byte
            }
            const auto written = device->written_reports();
            listener.reads.clear();
            for (std::size_t i = sent_before; i < written.size(); ++i) {
                device->raise_read(written[i], 0, static_cast<unsigned>(written[i].size()));
            }
            Bytes expected = message;
            if (with_transport) {
                expected[0] = 0x12;
                expected[1] = 0xFF;
            }
            const bool deliverable =
                !expected.empty() &&
                expected.size() <= portix::ArbalestPacketLayer::max_message_size;
            if (deliverable ? listener.reads != std::vector<Bytes>{expected}
                            : !listener.reads.empty()) {
                std::abort();
            }
            break;
        }
        }
    }
    return 0;
}
