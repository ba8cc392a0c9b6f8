// A 0x6501 device for the gesture tests: it hands out a descriptor built from
// gesture definitions in chunks of eight codes, answers spec value requests
// with their values and bitmap reads with one scripted byte.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "features/input/Feature6501Gestures.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {

inline constexpr std::uint8_t kGestureIndex = 9;

struct GestureDef {
    std::uint32_t id = 0;
    bool enable = false;
    bool divert = false;
    std::optional<Byte> index_width = {};        // spec id 1
    std::optional<Bytes> widths = {};            // spec id 2
    std::optional<std::uint16_t> count = {};     // spec id 3
    std::vector<std::uint16_t> extra_codes = {}; // before the definition
};

class GestureDevice {
public:
    explicit GestureDevice(const std::vector<GestureDef>& gestures) {
        for (const auto& g : gestures) {
            codes.insert(codes.end(), g.extra_codes.begin(), g.extra_codes.end());
            if (g.index_width) {
                add_spec(1, {*g.index_width});
            }
            if (g.widths) {
                add_spec(2, *g.widths);
            }
            if (g.count) {
                add_spec(3, {static_cast<Byte>(*g.count >> 8), static_cast<Byte>(*g.count)});
            }
            for (int shift = 24; shift >= 8; shift -= 8) {
                if ((g.id >> shift) != 0) {
                    codes.push_back(static_cast<std::uint16_t>(0x0200 | ((g.id >> shift) & 0xFF)));
                }
            }
            codes.push_back(static_cast<std::uint16_t>(0x8000 | (g.enable ? 0x0100 : 0) |
                                                       (g.divert ? 0x0200 : 0) | (g.id & 0xFF)));
        }
        device->set_responder([this](const RecordedRequest& r) { return answer(r); });
    }

    // The descriptor's answer from `offset` on: up to eight codes, then the
    // end code once the codes run out.
    Bytes chunk(std::size_t offset) const {
        Bytes out;
        for (std::size_t i = offset; i < codes.size() && i < offset + 8; ++i) {
            out.push_back(static_cast<Byte>(codes[i] >> 8));
            out.push_back(static_cast<Byte>(codes[i]));
        }
        if (out.size() < 16) {
            out.push_back(0x01);
            out.push_back(0x00);
        }
        return out;
    }

    FakeOutcome answer(const RecordedRequest& r) {
        const unsigned function = r.frame[3] >> 4;
        const Bytes params(r.frame.begin() + 4, r.frame.end());
        if (function == 0) {
            return FakeOutcome::payload(
                chunk(static_cast<std::size_t>(params[0] << 8 | params[1])));
        }
        if (function == 5) {
            const auto it = spec_values.find(params[0]);
            return FakeOutcome::payload(it == spec_values.end() ? Bytes{} : it->second);
        }
        return FakeOutcome::payload({bitmap_byte});
    }

    void add_spec(std::uint8_t id, Bytes value) {
        codes.push_back(static_cast<std::uint16_t>(0x4000 | (value.size() << 8) | id));
        spec_values[next_spec++] = std::move(value);
    }

    // The frames other than descriptor chunks.
    std::vector<Bytes> operation_frames() const {
        std::vector<Bytes> out;
        for (const auto& f : device->frames()) {
            if ((f[3] >> 4) != 0) {
                out.push_back(f);
            }
        }
        return out;
    }

    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<portix::Feature6501Gestures> feature =
        device->make<portix::Feature6501Gestures>(0x6501, kGestureIndex);
    std::vector<std::uint16_t> codes;
    std::map<Byte, Bytes> spec_values;
    Byte next_spec = 0;
    Byte bitmap_byte = 0;
};

} // namespace ffbtest::features
