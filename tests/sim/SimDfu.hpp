// The firmware-update side of a simulated device: the mode switch of the
// control feature 0x00C3 and the data feature 0x00D0, which takes an image in
// blocks of a running sequence and answers each with the bytes it holds
// (reply bytes 0-3, big-endian) and a status byte (reply byte 4).
//
// Function 4 commands, parameter byte 0: kStart (bytes 1-4: the image size,
// big-endian) and kVerify (status kOk once the whole image arrived, then a
// status report with value 1). Function 5 with value 1 restarts the device
// into the new image and leaves the update mode.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ffbtest {

class SimulatedVxpDevice;

class SimDfu {
public:
    static constexpr std::uint16_t kControlId = 0x00C3;
    static constexpr std::uint16_t kDataId = 0x00D0;

    // Function 4 commands.
    static constexpr std::uint8_t kStart = 0x01;
    static constexpr std::uint8_t kVerify = 0x02;

    // Status byte 4 of the data replies.
    static constexpr std::uint8_t kOk = 0x00;
    static constexpr std::uint8_t kNotInUpdateMode = 0x01;
    static constexpr std::uint8_t kOutOfSequence = 0x02;
    static constexpr std::uint8_t kBeyondImage = 0x03;
    static constexpr std::uint8_t kIncomplete = 0x04;

    // The largest block one request carries.
    static constexpr std::size_t kMaxBlock = 16;

    FeatureReply control(const FeatureRequest& request);
    FeatureReply data(const FeatureRequest& request);

    bool in_update_mode() const;
    // The image bytes received since the last kStart.
    Bytes image() const;
    std::size_t blocks() const;
    bool restarted() const;

private:
    FeatureReply status_reply(std::uint8_t status) const;

    mutable std::mutex state_mutex_; // guards every member below
    bool update_mode_ = false;
    std::size_t expected_size_ = 0;
    Bytes image_;
    std::size_t blocks_ = 0;
    bool restarted_ = false;
};

// Adds 0x00C3 and 0x00D0 to the device's feature table and answers them.
std::shared_ptr<SimDfu> install_dfu(SimulatedVxpDevice& device);

} // namespace ffbtest
