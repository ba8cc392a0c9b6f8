#pragma once

#include <memory>
#include <vector>

#include "features/device_info/interfaces/IFeature00d0DFU.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature00d0DFU : public Feature,
                       public FeatureCreator<Feature00d0DFU>,
                       public IFeature00d0DFU {
public:
    Feature00d0DFU(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                   int protocol_kind);

    bool SendDfuFunction4(std::vector<Byte> params, int& status, std::vector<Byte>* reply) override;
    future<DfuCmdDataResult> SendDfuFunction4_async(std::vector<Byte> params) override;
    future<void> DfuCmdData_async(unsigned sequence, std::vector<Byte> data) override;
    future<DfuCmdDataResult> DfuCmdDataWithResult_async(unsigned sequence,
                                                        std::vector<Byte> data) override;
    future<void> SendDfuFunction5_async(std::uint8_t value) override;
    bool DfuCmdData(unsigned sequence, std::vector<Byte> data) override;
    bool SendDfuFunction5(std::uint8_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

    // Status byte 4 and the whole reply; a reply without byte 4 fails with
    // CommandResponseTooShort.
    static DfuCmdDataResult DecodeResult(const std::vector<Byte>& payload);

private:
    // The reply payload of one data block, or a failed future for a block that
    // does not fit one request.
    future<std::vector<Byte>> SendBlock(unsigned sequence, std::vector<Byte> data);
};

} // namespace portix
