// The bit-packed gesture reports of a 0x6501 device and the echoes of other
// programs' enable, divert and parameter writes, decoded with the layouts of
// the device's own gesture descriptor.
//
// Input: [n, n 16-bit descriptor codes], [k, k spec values as (spec index,
// length, bytes)], then records [op, length, bytes...]: an even op is a
// gesture report (event op >> 4), an odd op another program's reply
// (function op >> 4, software id 2).
#include "fuzz/support/FuzzInput.hpp"
#include "tests/sim/FakeDevice.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "core/safe_executor.hpp"
#include "features/input/Feature6501Gestures.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

using ffbtest::Bytes;
using ffbtest::FakeOutcome;
using portix::IIFeature6501Gestures;

constexpr std::uint8_t kIndex = 9;
constexpr unsigned kGestures = 32;

using Reader = fuzzing::FuzzInput;

// Takes every event, so that what the decoder publishes is built and delivered.
class Sink : public portix::Subscriber<IIFeature6501Gestures::GestureReport> {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const Bytes codes = in.bytes(std::size_t{in.byte()} * 2);
    std::map<std::uint8_t, Bytes> specs;
    for (unsigned k = in.byte(); k > 0 && !in.empty(); --k) {
        const std::uint8_t spec = in.byte();
        specs[spec] = in.bytes(in.byte() % 17);
    }

    ffbtest::FakeDevice::Options options;
    options.software_id = 1;
    auto device = ffbtest::FakeDevice::create(options);
    // Function 0 hands out the descriptor from the asked code on, eight codes
    // a chunk, then the end code; function 5 the spec values; the rest zeros.
    device->set_responder([&codes, &specs](const ffbtest::RecordedRequest& r) {
        const unsigned function = r.frame[3] >> 4;
        if (function == 0) {
            const std::size_t from = std::size_t((r.frame[4] << 8) | r.frame[5]) * 2;
            Bytes chunk;
            for (std::size_t i = from; i < codes.size() && chunk.size() < 16; ++i) {
                chunk.push_back(codes[i]);
            }
            if (chunk.size() < 16) {
                chunk.push_back(0x01);
                chunk.push_back(0x00);
            }
            return FakeOutcome::payload(chunk);
        }
        if (function == 5) {
            const auto it = specs.find(r.frame[4]);
            return FakeOutcome::payload(it == specs.end() ? Bytes{} : it->second);
        }
        return FakeOutcome::payload(Bytes(16, 0));
    });
    auto feature = device->make<portix::Feature6501Gestures>(0x6501, kIndex);
    if (!feature) {
        return 0;
    }
    Sink sink;
    sink.subscribe(
        std::static_pointer_cast<portix::Producer<IIFeature6501Gestures::GestureReport>>(feature),
        portix::safe_executor(portix::immediate_executor()));

    // Read the gesture table and each gesture's layout, as a program does
    // before it diverts gestures to itself.
    for (unsigned g = 0; g < kGestures; ++g) {
        IIFeature6501Gestures::GestureInfo info;
        if (!feature->GetGestureInfo(g, &info)) {
            break;
        }
        feature->SetGestureDiverted(g, true, 0);
    }

    while (!in.empty()) {
        const std::uint8_t op = in.byte();
        const Bytes bytes = in.bytes(in.byte());
        if (op % 2 == 0) {
            device->inject_notification(kIndex, static_cast<std::uint8_t>(op >> 4), bytes);
        } else {
            device->inject_unexpected_response(kIndex, static_cast<std::uint8_t>(op >> 4), 2,
                                               bytes);
        }
    }
    sink.unsubscribe(feature);
    return 0;
}
