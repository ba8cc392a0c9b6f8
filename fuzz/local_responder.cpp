// Packets written on the further report channels (report ids 0x13 and 0x14),
// which the local responder joins into messages and answers as the device
// would: any packet stream is answered within the responder's message buffer.
#include "Windows/hid/LocalResponder.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using portix::LocalResponder;
    // A fresh responder per input, so that each input is replayed alike.
    LocalResponder responder;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        // A length byte and that many packet bytes; with its top bit set, a
        // long packet instead: a 16-bit length, five header bytes and the
        // byte all the rest holds, so that short inputs reach the end of the
        // buffer.
        const std::uint8_t length = next();
        std::vector<portix::Byte> packet;
        if ((length & 0x80) != 0) {
            const std::size_t long_length = next() | (std::size_t{next()} << 8);
            std::uint8_t head[5];
            for (auto& b : head) {
                b = next();
            }
            packet.assign(long_length, next());
            std::copy_n(head, std::min<std::size_t>(5, long_length), packet.begin());
        } else {
            for (std::size_t i = 0; i < length && at < size; ++i) {
                packet.push_back(next());
            }
        }
        const auto answer = responder.take(packet);
        if (answer && (answer->size() < 5 || answer->size() > LocalResponder::kMessageBytes ||
                       (answer->front() != 0x13 && answer->front() != 0x14))) {
            std::abort();
        }
    }
    return 0;
}
