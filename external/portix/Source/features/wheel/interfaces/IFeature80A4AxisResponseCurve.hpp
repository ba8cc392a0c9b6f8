#pragma once

// Axis response curve (0x80A4): whole response curves, lists of input/output
// points, moved between host and wheel in pieces; saved and reloaded on the
// wheel, which reports when that has completed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

struct CurvePoint {
    std::uint16_t input = 0;
    std::uint16_t output = 0;

    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

struct CurvePoints {
    std::uint8_t status = 0;
    std::vector<CurvePoint> points;
};

struct AxisCurveInfo {
    std::uint8_t info1 = 0;
    std::uint16_t info2 = 0;
    std::uint16_t info3 = 0;
    std::uint8_t info4 = 0;
    std::size_t info5 = 0;
    std::size_t info6 = 0;
    std::uint8_t info7 = 0;
};

struct CurveResponse {
    std::uint8_t status = 0;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

class IIFeature80A4AxisResponseCurve {
public:
    class Event {
    public:
        virtual void onSaveComplete(std::uint8_t /*first*/, std::uint8_t /*second*/) {}
        virtual void onReloadComplete(std::uint8_t /*first*/, std::uint8_t /*second*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature80A4AxisResponseCurve() = default;
    // `info` receives 4 bytes; byte 1 is the points per read, byte 2 the points
    // per write request.
    virtual bool GetInfo(std::uint8_t* info) = 0;
    virtual bool GetAxisInfo(std::uint8_t axis, AxisCurveInfo* info) = 0;
    virtual bool ReadCurvePoints(std::uint8_t axis, std::uint16_t first, std::uint8_t count,
                                 CurvePoints* points) = 0;
    // A curve write: BeginCurveWrite, any number of WriteCurvePoints, then
    // EndCurveWrite; one at a time per feature object.
    virtual bool BeginCurveWrite(std::uint8_t axis) = 0;
    virtual bool WriteCurvePoints(const std::vector<CurvePoint>& points) = 0;
    virtual bool EndCurveWrite(std::uint8_t* status, std::uint8_t* second, std::size_t* value) = 0;
    virtual bool EndCurveWrite(std::uint8_t* status, std::size_t* value) = 0;
    // Also abandons a curve write in progress.
    virtual bool ResetCurve(std::uint8_t which) = 0;
    virtual bool GetResponse(std::uint8_t axis, std::uint16_t input, CurveResponse* response) = 0;
    virtual bool SaveCurve(std::uint8_t axis) = 0;
    virtual bool ReloadCurve(std::uint8_t axis) = 0;
};

class IFeature80A4AxisResponseCurve : public IIFeature80A4AxisResponseCurve,
                                      public Producer<IIFeature80A4AxisResponseCurve::Event> {
public:
    ~IFeature80A4AxisResponseCurve() override = default;
};

} // namespace portix
