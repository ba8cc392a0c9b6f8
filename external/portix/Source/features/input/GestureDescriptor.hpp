#pragma once

// The gesture table of a 0x6501 device, built by running its descriptor: a
// program of 16-bit codes that defines gestures, their spec values,
// parameters and enable/divert bits, with templates whose entries later
// gestures inherit. The device hands the codes out in chunks; a gesture may be
// spread over several of them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Bytes.hpp"
#include "features/input/interfaces/IFeature6501Gestures.hpp"

namespace portix {

class GestureDescriptor {
public:
    using GestureInfo = IIFeature6501Gestures::GestureInfo;

    // A longer descriptor is taken as garbage rather than read forever.
    static constexpr std::size_t kMaxCodes = 1000;

    enum class Chunk {
        Read,     // codes taken; the descriptor goes on
        Complete, // the end code was read
        Invalid,  // a code is cut off at the end of the chunk
    };

    GestureDescriptor();

    // Runs the codes of one answer to the descriptor request: at most eight,
    // up to a first byte 0x00 or the end code 0x01.
    Chunk run_chunk(const std::vector<Byte>& answer);
    void execute(std::uint16_t code);

    bool complete() const { return complete_; }
    const std::vector<std::uint16_t>& codes() const { return codes_; }
    const std::vector<GestureInfo>& gestures() const { return gestures_; }
    std::vector<GestureInfo>& gestures() { return gestures_; }
    const std::vector<std::uint32_t>& spec_sizes() const { return spec_sizes_; }
    const std::vector<std::uint32_t>& param_sizes() const { return param_sizes_; }
    const std::vector<std::uint32_t>& enable_map() const { return enable_map_; }
    const std::vector<std::uint32_t>& divert_map() const { return divert_map_; }

    // The report type of a gesture id: how its reports are laid out.
    static std::uint32_t report_type(std::uint32_t id);

private:
    GestureInfo& current();
    void template_code(std::uint8_t low);
    void define_gesture(std::uint16_t code);

    std::vector<std::uint16_t> codes_;
    std::optional<GestureInfo> current_;
    std::vector<GestureInfo> templates_; // [0] is the base template
    std::vector<GestureInfo> gestures_;
    bool complete_ = false;
    std::vector<std::uint32_t> spec_sizes_;
    std::vector<std::uint32_t> param_sizes_;
    std::vector<std::uint32_t> enable_map_;
    std::vector<std::uint32_t> divert_map_;
};

} // namespace portix
