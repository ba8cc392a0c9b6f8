#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature80A4AxisResponseCurve.hpp"

namespace portix {

class Feature80A4AxisResponseCurve : public Feature,
                                     public FeatureCreator<Feature80A4AxisResponseCurve>,
                                     public IFeature80A4AxisResponseCurve {
public:
    Feature80A4AxisResponseCurve(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    bool GetInfo(std::uint8_t* info) override;
    bool GetAxisInfo(std::uint8_t axis, AxisCurveInfo* info) override;
    bool ReadCurvePoints(std::uint8_t axis, std::uint16_t first, std::uint8_t count,
                         CurvePoints* points) override;
    bool BeginCurveWrite(std::uint8_t axis) override;
    bool WriteCurvePoints(const std::vector<CurvePoint>& points) override;
    bool EndCurveWrite(std::uint8_t* status, std::uint8_t* second, std::size_t* value) override;
    bool EndCurveWrite(std::uint8_t* status, std::size_t* value) override;
    bool ResetCurve(std::uint8_t which) override;
    bool GetResponse(std::uint8_t axis, std::uint16_t input, CurveResponse* response) override;
    bool SaveCurve(std::uint8_t axis) override;
    bool ReloadCurve(std::uint8_t axis) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    static constexpr std::uint16_t kNoTransfer = 0xFFFF;

    // The points per request that byte `info_byte` of the information allows,
    // capped at `fit`, what one report carries. False for a wheel that allows
    // none, which would never finish a transfer.
    bool points_per_request(std::size_t info_byte, std::size_t fit, std::size_t* points);

    std::mutex transfer_mutex_;                // guards pending_axis_ and serialises a curve write
    std::uint16_t pending_axis_ = kNoTransfer; // the axis of the curve write in progress
};

} // namespace portix
