#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Force pairing (0x1500): the pairing capabilities and the request that makes
// the device accept a new pairing, with its time-out report.
class IIFeature1500ForcePairing {
public:
    struct GetCapabilitiesResponse {
        std::int32_t capability0 = 0; // byte 0
        std::int32_t capability1 = 0; // byte 1
    };

    class Report {
    public:
        virtual void onForcePairingTimeoutEvent() {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1500ForcePairing() = default;
    virtual future<GetCapabilitiesResponse> getCapabilities() = 0;
    // Parameters longer than one request holds fail with Vxp20InvalidArgument
    // and are not sent.
    virtual future<void> setForcePairing(std::vector<Byte> params) = 0;
};

class IFeature1500ForcePairing : public IIFeature1500ForcePairing,
                                 public Producer<IIFeature1500ForcePairing::Report> {
public:
    ~IFeature1500ForcePairing() override = default;
};

} // namespace portix
