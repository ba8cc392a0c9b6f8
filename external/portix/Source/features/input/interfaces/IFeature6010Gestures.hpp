#pragma once

#include "core/Producer.hpp"

namespace portix {

// Gestures (0x6010): four groups of 8 gesture flags to read, one group to
// write; the first flag is the group's most significant bit.
class IIFeature6010Gestures {
public:
    struct GestureFlags {
        bool flag0 = false;
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
        bool flag4 = false;
        bool flag5 = false;
        bool flag6 = false;
        bool flag7 = false;
    };

    // Declared for subscribers; the device raises none.
    class Report {
    public:
        virtual ~Report() = default;
    };

    virtual ~IIFeature6010Gestures() = default;
    virtual bool GetGestures(GestureFlags& first, GestureFlags& second, GestureFlags& third,
                             GestureFlags& fourth) = 0;
    virtual bool SetGestures(GestureFlags flags) = 0;
};

class IFeature6010Gestures : public IIFeature6010Gestures,
                             public Producer<IIFeature6010Gestures::Report> {
public:
    ~IFeature6010Gestures() override = default;
};

} // namespace portix
