/*
 * Declares the surface tuning feature: the Feature base, creation through FeatureCreator, and the
 * interface's tuning read and write, five bare function calls and calibration reports.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2240SurfaceTuning.hpp"

namespace portix {

class Feature2240SurfaceTuning : public Feature,
                                 public FeatureCreator<Feature2240SurfaceTuning>,
                                 public IFeature2240SurfaceTuning {
public:
    Feature2240SurfaceTuning(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    // block must point to kTuningBlockSize writable bytes, and setting to three readable bytes.
    bool GetTuning(Byte* block) override;
    bool SetTuning(const Byte* setting) override;
    // CallFunction2 to CallFunction6 each send their own function number through command, with no
    // parameters.
    bool CallFunction2() override;
    bool CallFunction3() override;
    bool CallFunction4() override;
    bool CallFunction5() override;
    bool CallFunction6() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // Shared by the five calls; returns true whenever the device answers.
    bool command(int function);
};

} // namespace portix
