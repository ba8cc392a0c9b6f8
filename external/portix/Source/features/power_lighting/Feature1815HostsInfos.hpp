/*
 * Declares the hosts-information feature, which combines the Feature base, its FeatureCreator
 * mixin and its interface. Beyond the wire calls, it holds a name cache for a fixed number of
 * hosts, which GetHostName fills and reads.
 */
#pragma once

#include <array>
#include <memory>
#include <string>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1815HostsInfos.hpp"

namespace portix {

class Feature1815HostsInfos : public Feature,
                              public FeatureCreator<Feature1815HostsInfos>,
                              public IFeature1815HostsInfos {
public:
    // Size of both cache arrays; GetHostName refuses any host that is not below this, so hosts 0
    // to 19 are accepted.
    static constexpr std::size_t kHosts = 20;

    Feature1815HostsInfos(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetInfo(int* value0, short* value1, short* value2) override;
    bool GetHostDetails(short host, short* hostEcho, short* info1, short* info2, short* info3,
                        short* nameLength, short* info5) override;
    bool GetHostRecord(short host, short part, std::vector<Byte>* data) override;
    bool GetHostName(short host, std::string* name, bool useCache) override;
    bool GetHostNameChunk(short host, short offset, std::vector<Byte>* chunk) override;
    bool SetHostNameChunk(short host, short offset, std::vector<Byte> name) override;
    bool HostCommand5(short host, short value) override;
    bool HostCommand6(short host) override;
    bool GetHostAttributes(short host, short* hostEcho, short* attribute1, int* attribute2,
                           int* attribute3, int* attribute4) override;
    bool SetHostAttributes(short host, short attribute1, int attribute2, int attribute3,
                           int attribute4) override;

private:
    // Refills names_[entry] from the device; the caller must already have checked that entry is
    // below kHosts.
    bool ReadHostName(std::size_t entry);

    // Host names read whole, by host; not guarded: callers do not read names
    // of one feature object from two threads at once.
    std::array<bool, kHosts> name_valid_{};
    // Holds text only where the matching name_valid_ flag is set; after a failed read it may hold
    // a partial name.
    std::array<std::string, kHosts> names_;
};

} // namespace portix
