#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Gesture descriptor (0x6501): the device describes its gestures, their
// enable and divert bits, parameters, spec values and report layouts in a
// descriptor of 16-bit codes; diverted gestures send bit-packed reports.
class IIFeature6501Gestures {
public:
    // Values come from the device's descriptor; none has a name of its own.
    enum GestureId : std::uint32_t {};
    // The high nibble of a report record's header.
    enum EventType : unsigned {};

    struct SpecEntry {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        std::uint32_t index = 0; // position in the feature's spec table
    };

    struct ParamEntry {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        std::uint32_t index = 0; // position in the feature's parameter table
        bool fromCode3 = false;
    };

    struct ExtraEntry {
        std::uint8_t fromCode7 = 0;
        std::uint8_t fromCode6 = 0;
        std::uint32_t value = 0;
    };

    struct GestureInfo {
        std::uint32_t prefix = 0; // the interpreter's accumulator; 0 once defined
        std::uint32_t extra = 0;
        std::uint32_t id = 0;
        bool canEnable = false;
        bool canDivert = false;
        bool option10 = false;
        bool option11 = false;
        bool option12 = false;
        bool option13 = false;
        std::vector<SpecEntry> specs;
        std::vector<ParamEntry> params;
        std::vector<ExtraEntry> extras;
        std::uint32_t reportType = 0;
        std::uint32_t enableBit = 0;
        std::uint32_t divertBit = 0;
        std::vector<Byte> fieldWidths;
        bool specsRead = false;
        std::uint32_t countField = 0; // non-zero: reports carry a finger count
    };

    // Gesture handlers take the gesture index first, echo handlers the
    // software id of the program whose request was echoed.
    class GestureReport {
    public:
        virtual void OnGesture(unsigned /*gesture*/, GestureId, EventType) {}
        virtual void OnGestureTriggerXY(unsigned /*gesture*/, GestureId, EventType, int /*x*/,
                                        int /*y*/) {}
        virtual void OnGestureDxDy(unsigned /*gesture*/, GestureId, EventType, int /*count*/,
                                   int /*a*/, int /*b*/, int /*c*/, int /*d*/) {}
        virtual void OnGestureFingerStart(unsigned /*gesture*/, GestureId, EventType, int /*a0*/,
                                          int /*a1*/, int /*a2*/, int /*a3*/) {}
        virtual void OnGestureFingerProgress(unsigned /*gesture*/, GestureId, EventType,
                                             int /*count*/, int /*a0*/, int /*a1*/, int /*a2*/,
                                             int /*a3*/) {}
        virtual void OnGestureUnknown(unsigned /*gesture*/, GestureId, EventType,
                                      std::vector<Byte> /*data*/) {}
        virtual void OnGestureEnabled(unsigned /*softwareId*/, unsigned /*gesture*/,
                                      bool /*enabled*/) {}
        virtual void OnGestureDiverted(unsigned /*softwareId*/, unsigned /*gesture*/,
                                       bool /*diverted*/) {}
        virtual void OnParamChange(unsigned /*softwareId*/, unsigned /*param*/,
                                   std::vector<Byte> /*value*/) {}
        virtual ~GestureReport() = default;
    };

    // Group 0 acts on the device; any other group must come from BeginGroup.
    virtual bool GetDescriptorCode(unsigned position, int* code) = 0;
    virtual bool GetGestureInfo(unsigned index, GestureInfo* info) = 0;
    virtual bool GetGestureEnabled(unsigned index, bool* enabled, int group) = 0;
    virtual bool SetGestureEnabled(unsigned index, bool enabled, int group) = 0;
    virtual bool GetGestureDiverted(unsigned index, bool* diverted, int group) = 0;
    virtual bool SetGestureDiverted(unsigned index, bool diverted, int group) = 0;
    virtual bool GetSpecValue(unsigned spec, std::vector<Byte>* value, int group) = 0;
    virtual bool GetParamDefault(unsigned param, std::vector<Byte>* value, int group) = 0;
    virtual bool GetParam(unsigned param, std::vector<Byte>* value, int group) = 0;
    virtual bool SetParam(unsigned param, std::vector<Byte> value, int group) = 0;
    virtual int BeginGroup() = 0;
    virtual bool PrefetchEnabled(int group, std::vector<unsigned> indices) = 0;
    virtual bool PrefetchDiverted(int group, std::vector<unsigned> indices) = 0;
    virtual bool PrefetchParamValues(int group, std::vector<unsigned> params) = 0;
    virtual bool PrefetchParamDefaults(int group, std::vector<unsigned> params) = 0;
    virtual bool PrefetchParams(int group, std::vector<unsigned> params) = 0;
    virtual bool CommitGroup(int group) = 0;
    virtual ~IIFeature6501Gestures() = default;
};

class IFeature6501Gestures : public IIFeature6501Gestures,
                             public Producer<IIFeature6501Gestures::GestureReport> {
public:
    ~IFeature6501Gestures() override = default;
};

} // namespace portix
