#pragma once

#include "core/Bytes.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace portix {

// A fixed-answer stand-in for the device side of the two further report
// channels (report ids 0x13 and 0x14): it joins the packets of a message and
// answers from a table keyed by feature index and function, as the device
// would. One state serves the whole process; calls are serialised.
class LocalResponder {
public:
    static constexpr std::size_t kMessageBytes = 200005;

    // The process's responder.
    static LocalResponder& shared();

    LocalResponder();
    LocalResponder(const LocalResponder&) = delete;
    LocalResponder& operator=(const LocalResponder&) = delete;

    // Takes one written packet; answers with the report the device would
    // send, or nothing when the packet asks for no answer.
    std::optional<std::vector<Byte>> take(const std::vector<Byte>& packet);

private:
    std::size_t answer(std::uint8_t feature, std::uint8_t function, std::size_t request_length);
    std::size_t layout(std::uint8_t rows_choice);

    std::mutex responder_mutex_; // guards every member below
    std::vector<Byte> message_;
    std::uint32_t position_ = 0;
    std::array<Byte, 3> stored_{0xA0, 0xA0, 0xA0};
    std::array<bool, 3> switches_{false, false, false};
};

} // namespace portix
