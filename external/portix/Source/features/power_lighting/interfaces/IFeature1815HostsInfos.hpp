#pragma once

#include <string>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Hosts information (0x1815): the device's host slots, their records and
// attributes, and host names read and written 14 bytes at a time.
class IFeature1815HostsInfos {
public:
    virtual ~IFeature1815HostsInfos() = default;
    virtual bool GetInfo(int* value0, short* value1, short* value2) = 0;
    // Byte 0 echoes the host, byte 4 is the length of its name.
    virtual bool GetHostDetails(short host, short* hostEcho, short* info1, short* info2,
                                short* info3, short* nameLength, short* info5) = 0;
    virtual bool GetHostRecord(short host, short part, std::vector<Byte>* data) = 0;
    // Hosts 0 to 19; a name once read whole is kept unless `useCache` is false.
    virtual bool GetHostName(short host, std::string* name, bool useCache) = 0;
    virtual bool GetHostNameChunk(short host, short offset, std::vector<Byte>* chunk) = 0;
    // At most 14 name bytes go out; none fails with Vxp20InvalidArgument.
    virtual bool SetHostNameChunk(short host, short offset, std::vector<Byte> name) = 0;
    virtual bool HostCommand5(short host, short value) = 0;
    virtual bool HostCommand6(short host) = 0;
    virtual bool GetHostAttributes(short host, short* hostEcho, short* attribute1, int* attribute2,
                                   int* attribute3, int* attribute4) = 0;
    virtual bool SetHostAttributes(short host, short attribute1, int attribute2, int attribute3,
                                   int attribute4) = 0;
};

} // namespace portix
