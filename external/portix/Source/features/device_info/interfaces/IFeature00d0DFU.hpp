#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Firmware-update data (0x00D0): blocks of an image sent through a cycle of
// four data functions, each block tagged with a running sequence value, two
// further firmware-update commands (functions 4 and 5), and the device's
// status reports.
class IIFeature00d0DFU {
public:
    // The decoded reply of a data block or of function 4.
    struct DfuCmdDataResult {
        std::int32_t status = 0;   // reply byte 4
        std::vector<Byte> data;    // the whole reply
        std::int32_t sequence = 0; // the block's sequence value + 1; 0 for function 4
    };

    class Report {
    public:
        // From a status report of the device (its first four bytes, big-endian)
        // or from the reply to a data block (the block's sequence value + 1).
        virtual void onDfuStatus(unsigned int /*status*/, std::vector<Byte> /*payload*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature00d0DFU() = default;
};

class IFeature00d0DFU : public IIFeature00d0DFU, public Producer<IIFeature00d0DFU::Report> {
public:
    ~IFeature00d0DFU() override = default;
    virtual bool SendDfuFunction4(std::vector<Byte> params, int& status,
                                  std::vector<Byte>* reply) = 0;
    // Parameters longer than one request holds fail with Vxp20InvalidArgument
    // and are not sent.
    virtual future<DfuCmdDataResult> SendDfuFunction4_async(std::vector<Byte> params) = 0;
    // A block goes out with function (sequence + 1) & 3. A block longer than
    // one request carries fails with Vxp20InvalidArgument and is not sent.
    virtual future<void> DfuCmdData_async(unsigned sequence, std::vector<Byte> data) = 0;
    virtual future<DfuCmdDataResult> DfuCmdDataWithResult_async(unsigned sequence,
                                                                std::vector<Byte> data) = 0;
    // Sent without waiting for a reply.
    virtual future<void> SendDfuFunction5_async(std::uint8_t value) = 0;
    virtual bool DfuCmdData(unsigned sequence, std::vector<Byte> data) = 0;
    virtual bool SendDfuFunction5(std::uint8_t value) = 0;
};

} // namespace portix
