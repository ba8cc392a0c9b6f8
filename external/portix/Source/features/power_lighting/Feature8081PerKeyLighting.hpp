/*
 * Declares the per-key RGB lighting feature, which implements its interface on top of the Feature
 * base and the FeatureCreator mix-in. Each setter comes in three forms: a blocking call that
 * returns success as a bool, an _Async call that returns a future, and a _Request call that
 * returns the request bytes without sending them. The private helpers set, set_async and build are
 * the shared paths for those three forms. Each helper takes a function index and an optional
 * parameter block.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature8081PerKeyLighting.hpp"

namespace portix {

class Feature8081PerKeyLighting : public Feature,
                                  public FeatureCreator<Feature8081PerKeyLighting>,
                                  public IFeature8081PerKeyLighting {
public:
    Feature8081PerKeyLighting(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    // Fills `info` and reports success as a bool; it is the only member here with no _Async or
    // _Request form.
    bool GetInfo(RgbZonesInfo& info) override;
    bool SetIndividualRgbZones(std::vector<RgbZone> zones) override;
    bool SetConsecutiveRgbZones(ConsecutiveRgbZones zones) override;
    bool
    SetConsecutiveRgbZonesDeltaCompression_5bit(const RgbZonesDeltaCompression& zones) override;
    bool
    SetConsecutiveRgbZonesDeltaCompression_4bit(const RgbZonesDeltaCompression& zones) override;
    bool SetRangeRgbZones(std::vector<RgbZoneRange> ranges) override;
    bool SetRgbZonesSingleValue(RgbZonesSingleValue zones) override;
    bool FrameEnd(std::uint8_t a, std::uint16_t b, std::uint16_t c) override;
    future<void> SetIndividualRgbZones_Async(std::vector<RgbZone> zones) override;
    future<void> SetConsecutiveRgbZones_Async(ConsecutiveRgbZones zones) override;
    future<void> SetConsecutiveRgbZonesDeltaCompression_5bit_Async(
        const RgbZonesDeltaCompression& zones) override;
    future<void> SetConsecutiveRgbZonesDeltaCompression_4bit_Async(
        const RgbZonesDeltaCompression& zones) override;
    future<void> SetRangeRgbZones_Async(std::vector<RgbZoneRange> ranges) override;
    future<void> SetRgbZonesSingleValue_Async(RgbZonesSingleValue zones) override;
    future<void> FrameEnd_Async(std::uint8_t a, std::uint16_t b, std::uint16_t c) override;
    // The _Request forms take the same arguments as the blocking and _Async forms but return the
    // encoded request bytes instead of sending them.
    std::vector<Byte> SetIndividualRgbZones_Request(std::vector<RgbZone> zones) override;
    std::vector<Byte> SetConsecutiveRgbZones_Request(ConsecutiveRgbZones zones) override;
    std::vector<Byte> SetConsecutiveRgbZonesDeltaCompression_5bit_Request(
        const RgbZonesDeltaCompression& zones) override;
    std::vector<Byte> SetConsecutiveRgbZonesDeltaCompression_4bit_Request(
        const RgbZonesDeltaCompression& zones) override;
    std::vector<Byte> SetRangeRgbZones_Request(std::vector<RgbZoneRange> ranges) override;
    std::vector<Byte> SetRgbZonesSingleValue_Request(RgbZonesSingleValue zones) override;
    std::vector<Byte> FrameEnd_Request(std::uint8_t a, std::uint16_t b, std::uint16_t c) override;

private:
    using Block = std::optional<std::vector<Byte>>;
    using ReplyTest = std::function<bool(const std::vector<Byte>&)>;

    // The three forms of one function; a block that is absent (an argument
    // too long for it) sends nothing.
    bool set(int function, const Block& params, const ReplyTest& test);
    // Asynchronous counterpart of set: it takes a label instead of a reply test and reports its
    // outcome through the returned future.
    future<void> set_async(int function, const Block& params, const char* label);
    // Encodes `function` and `params` into request bytes without sending them; it backs the
    // _Request forms.
    std::vector<Byte> build(int function, const Block& params);
};

} // namespace portix
