#pragma once

#include <cstdint>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// 3D sensor (0x1A01): a configuration record of byte and 16-bit (big-endian)
// fields, a status byte, a control byte, and three kinds of sensor
// notifications, each through a producer of its own. Null outputs are skipped.
class IIFeature1A013DSensor {
public:
    class RawXYZReport {
    public:
        virtual void onRawXYZReport(short, short, short) {}
        virtual ~RawXYZReport() = default;
    };
    class Notif1Report {
    public:
        virtual void onNotif1(short, short, short) {}
        virtual ~Notif1Report() = default;
    };
    class Notif2Report {
    public:
        virtual void onNotif2(short, short, short, short, short) {}
        virtual ~Notif2Report() = default;
    };

    virtual ~IIFeature1A013DSensor() = default;
    virtual bool setConfiguration(Byte selector, Byte byte0, unsigned short bytes1to2, Byte byte3,
                                  Byte byte4, unsigned short bytes5to6, unsigned short bytes7to8,
                                  unsigned short bytes9to10) = 0;
    virtual bool getConfiguration(Byte* byte0, short* bytes1to2, Byte* byte3, Byte* byte4,
                                  short* bytes5to6, short* bytes7to8, short* bytes9to10) = 0;
    virtual bool getStatus(Byte* status) = 0;
    virtual bool setControl(Byte value) = 0;
    virtual bool getControl(Byte* value) = 0;
};

class IFeature1A013DSensor : public IIFeature1A013DSensor,
                             public Producer<IIFeature1A013DSensor::RawXYZReport>,
                             public Producer<IIFeature1A013DSensor::Notif1Report>,
                             public Producer<IIFeature1A013DSensor::Notif2Report> {
public:
    ~IFeature1A013DSensor() override = default;
};

} // namespace portix
