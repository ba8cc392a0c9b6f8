/*
 * Declares the 0x2202 requests as pure virtual calls that return success as a bool and fill
 * records, lists or references the caller supplies. The records mirror the request and reply
 * payloads field by field, and every record that names a sensor holds it in its first field.
 * Changes to a sensor's DPI parameters and the ends of calibrations do not come back as return
 * values. They arrive as Event callbacks through the producer base, so one object answers requests
 * and delivers notifications.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// Extended adjustable DPI (0x2202): per-sensor capabilities, DPI ranges read
// in pages, DPI and option lists, the DPI parameter record and four further
// sensor requests. Every reply but the count repeats the sensor index.
class IIFeature2202ExtendedAdjustableDPI {
public:
    // One record serves both the write request and the event; check SensorCapabilities before
    // relying on second or third.
    struct DpiParameters {
        std::uint8_t sensor = 0;
        std::uint16_t first = 0;
        std::uint16_t second = 0;
        std::uint8_t third = 0;
    };
    // First value 0x8000 on the wire: invalid, both values 0.
    struct CalibrationCompletedInfo {
        std::uint8_t byte0 = 0;
        std::uint8_t byte1 = 0;
        std::uint16_t first = 0;
        // Check this before treating first and second as measurements, since a zero there can mean
        // the reply was invalid.
        bool invalid = false;
        std::uint16_t second = 0;
    };
    // Flag 0: the DPI parameters carry their second value; flag 1: their third.
    struct SensorCapabilities {
        std::uint8_t listCount = 0;
        bool flag0 = false;
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
    };
    // Values and steps are kept in separate lists; getSensorDpiRanges appends to both, so clear
    // them before reusing a record for another read.
    struct DpiRanges {
        std::vector<std::uint16_t> values;
        std::vector<std::uint16_t> steps;
    };
    // The read form of the parameters, filled by getSensorDpiParameters; it carries four 16-bit
    // values where the written DpiParameters has two.
    struct DpiParametersInfo {
        std::uint8_t sensor = 0;
        std::uint16_t value0 = 0;
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
        std::uint16_t value3 = 0;
        std::uint8_t last = 0;
    };
    struct SensorFunction7Record {
        std::uint8_t sensor = 0;
        std::uint8_t byte1 = 0;
        std::uint8_t byte2 = 0;
        std::uint8_t byte3 = 0;
    };
    struct SensorFunction8Record {
        std::uint8_t sensor = 0;
        std::uint8_t byte1 = 0;
        std::uint16_t value0 = 0;
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
        std::uint8_t byte8 = 0;
        std::uint8_t byte9 = 0;
        std::uint8_t byte10 = 0;
    };
    struct SensorFunction9Record {
        std::uint8_t sensor = 0;
        std::uint8_t byte1 = 0;
        std::uint16_t value = 0;
        std::uint8_t byte4 = 0;
        std::uint8_t byte5 = 0;
        std::uint8_t byte6 = 0;
        std::uint8_t byte7 = 0;
    };

    // Both handlers default to doing nothing, so a listener overrides only the one it needs.
    class Event {
    public:
        virtual void sensorDpiParametersEvent(DpiParameters) {}
        virtual void calibrationCompletedEvent(CalibrationCompletedInfo) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature2202ExtendedAdjustableDPI() = default;
    virtual bool getSensorCount(std::uint8_t& count) = 0;
    virtual bool getSensorCapabilities(std::uint8_t sensor, SensorCapabilities* capabilities) = 0;
    // The lists are appended to.
    virtual bool getSensorDpiRanges(std::uint8_t sensor, std::uint8_t selector,
                                    DpiRanges& ranges) = 0;
    virtual bool getSensorDpiList(std::uint8_t sensor, std::uint8_t selector,
                                  std::vector<std::uint16_t>& list) = 0;
    virtual bool getSensorOptionList(std::uint8_t sensor, std::vector<std::uint8_t>& list) = 0;
    virtual bool getSensorDpiParameters(std::uint8_t sensor, DpiParametersInfo* info) = 0;
    virtual bool setSensorDpiParameters(DpiParameters parameters) = 0;
    virtual bool writeSensorFunction7(SensorFunction7Record record) = 0;
    virtual bool readSensorFunction8(std::uint8_t sensor, SensorFunction8Record* record) = 0;
    virtual bool writeSensorFunction9(SensorFunction9Record record) = 0;
    virtual bool writeSensorFunction10(std::uint8_t sensor, std::uint8_t byte,
                                       std::uint16_t value) = 0;
};

// Joins the requests to the Event producer, so that one object answers calls and also sends
// notifications.
class IFeature2202ExtendedAdjustableDPI
    : public IIFeature2202ExtendedAdjustableDPI,
      public Producer<IIFeature2202ExtendedAdjustableDPI::Event> {
public:
    ~IFeature2202ExtendedAdjustableDPI() override = default;
};

} // namespace portix
