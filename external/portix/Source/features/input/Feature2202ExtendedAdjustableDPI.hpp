#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2202ExtendedAdjustableDPI.hpp"

namespace portix {

class Feature2202ExtendedAdjustableDPI : public Feature,
                                         public FeatureCreator<Feature2202ExtendedAdjustableDPI>,
                                         public IFeature2202ExtendedAdjustableDPI {
public:
    // Range pages asked for at most: the page index is one byte, so a device
    // that never ends its list would otherwise be asked for ever.
    static constexpr unsigned kMaxRangePages = 256;

    Feature2202ExtendedAdjustableDPI(int feature_id, int feature_index,
                                     std::weak_ptr<IDevice> device, int protocol_kind);

    bool getSensorCount(std::uint8_t& count) override;
    bool getSensorCapabilities(std::uint8_t sensor, SensorCapabilities* capabilities) override;
    bool getSensorDpiRanges(std::uint8_t sensor, std::uint8_t selector, DpiRanges& ranges) override;
    bool getSensorDpiList(std::uint8_t sensor, std::uint8_t selector,
                          std::vector<std::uint16_t>& list) override;
    bool getSensorOptionList(std::uint8_t sensor, std::vector<std::uint8_t>& list) override;
    bool getSensorDpiParameters(std::uint8_t sensor, DpiParametersInfo* info) override;
    bool setSensorDpiParameters(DpiParameters parameters) override;
    bool writeSensorFunction7(SensorFunction7Record record) override;
    bool readSensorFunction8(std::uint8_t sensor, SensorFunction8Record* record) override;
    bool writeSensorFunction9(SensorFunction9Record record) override;
    bool writeSensorFunction10(std::uint8_t sensor, std::uint8_t byte,
                               std::uint16_t value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // A reply of at least `min_length` bytes that repeats `echo` from byte 0
    // on; else nothing, with the last error set.
    std::optional<std::vector<Byte>> sensor_request(int function, std::vector<Byte> params,
                                                    int cache_mode, std::size_t min_length,
                                                    std::size_t echo);
};

} // namespace portix
