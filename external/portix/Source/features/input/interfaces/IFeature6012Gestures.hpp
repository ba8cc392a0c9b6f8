#pragma once

#include "core/Producer.hpp"

namespace portix {

// Gestures (0x6012): four groups of 4 gesture flags to read, one group to
// write; the first flag is the group's most significant bit.
class IIFeature6012Gestures {
public:
    struct GestureFlags {
        bool flag0 = false;
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
    };

    // Declared for subscribers; the device raises none.
    class Report {
    public:
        virtual ~Report() = default;
    };

    virtual ~IIFeature6012Gestures() = default;
    virtual bool GetGestures(GestureFlags& first, GestureFlags& second, GestureFlags& third,
                             GestureFlags& fourth) = 0;
    virtual bool SetGestures(GestureFlags flags) = 0;
};

class IFeature6012Gestures : public IIFeature6012Gestures,
                             public Producer<IIFeature6012Gestures::Report> {
public:
    ~IFeature6012Gestures() override = default;
};

} // namespace portix
