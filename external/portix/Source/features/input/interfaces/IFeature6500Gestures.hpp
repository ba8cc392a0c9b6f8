#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Packed gestures (0x6500): a fixed set of gesture ids whose reports pack
// several records (tap, scroll, swipe, zoom, rotate) into one report.
class IIFeature6500Gestures {
public:
    class Report {
    public:
        // The 16-bit gesture id of a record; none has a name of its own.
        enum GestureId : std::uint16_t {};
        // A record's phase: 1 starts a gesture, 2 continues it, 3 ends a
        // scroll or swipe without values.
        enum EventType : std::uint8_t {};
        enum Direction : std::uint8_t { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

        virtual void OnGestureScrollEvent(GestureId, EventType, int /*p*/, int /*q*/, int /*r*/) {}
        virtual void OnGestureZoomEvent(GestureId, EventType, int, int, int /*start*/,
                                        int /*value*/) {}
        virtual void OnGestureTapEvent(GestureId, EventType) {}
        virtual void OnGestureSwipeEvent(GestureId, EventType, int /*x*/, int /*y*/, int /*z*/,
                                         Direction) {}
        virtual void OnGestureRotateEvent(GestureId, EventType, int, int, int /*start*/,
                                          int /*value*/) {}
        virtual ~Report() = default;
    };

    virtual bool GetCount(int* count) = 0;
    virtual bool GetGestureAt(int index, int* first, int* second, int* third) = 0;
    virtual bool GetGestureState(int id, std::uint16_t* state) = 0;
    virtual bool SetGestureState(int id, int value) = 0;
    // Copies the answer's data, at most `size` bytes, into `buffer`.
    virtual bool GetGestureData(int id, int key, Byte* buffer, std::size_t size) = 0;
    virtual bool Reserved5() = 0;
    virtual bool Reserved6() = 0;
    // Decodes `payload` as if the device had reported it.
    virtual bool ProcessReport(int unused, const std::vector<Byte>& payload) = 0;
    virtual ~IIFeature6500Gestures() = default;
};

class IFeature6500Gestures : public IIFeature6500Gestures,
                             public Producer<IIFeature6500Gestures::Report> {
public:
    ~IFeature6500Gestures() override = default;
};

} // namespace portix
