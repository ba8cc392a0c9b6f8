/*
 * Declares the raw XY touch pad feature, which keeps the last known mode so its report handler can
 * pick the coordinate layout.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature6100TouchPadRawXY.hpp"

namespace portix {

class Feature6100TouchPadRawXY : public Feature,
                                 public FeatureCreator<Feature6100TouchPadRawXY>,
                                 public IFeature6100TouchPadRawXY {
public:
    Feature6100TouchPadRawXY(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    bool GetTouchPadInfo(TouchPadInfo* info) override;
    bool GetMode(std::uint8_t* mode) override;
    bool SetMode(std::uint8_t mode) override;
    bool GetSettingsBlock(std::vector<Byte>* block) override;
    bool SetSettingsBlock(const std::vector<Byte>& block) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

private:
    // Private accessors; every read and write of mode_ goes through them and its lock.
    std::uint32_t mode() const;
    void set_mode(std::uint32_t mode);

    mutable std::shared_mutex mode_mutex_; // guards mode_
    // 0xC1 is not the wide mode, so reports decode as 13-bit coordinates until a mode is read or
    // set.
    std::uint32_t mode_ = 0xC1;            // selects the coordinate layout of reports
};

} // namespace portix
