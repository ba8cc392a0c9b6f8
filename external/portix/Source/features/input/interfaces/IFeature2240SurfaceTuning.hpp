#pragma once

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Surface tuning (0x2240): a 9-byte tuning block, a 3-byte setting, five
// commands without parameters, and the ends of the shutter and surface-quality
// calibrations.
class IIFeature2240SurfaceTuning {
public:
    class Report {
    public:
        virtual void onShutterCalibrationDone(bool /*ok*/, Byte) {}
        virtual void onSqualCalibrationDone(bool /*ok*/, Byte, Byte) {}
        virtual ~Report() = default;
    };

    // Bytes of the tuning block that GetTuning fills.
    static constexpr int kTuningBlockSize = 9;

    virtual ~IIFeature2240SurfaceTuning() = default;
    // `block` holds kTuningBlockSize bytes.
    virtual bool GetTuning(Byte* block) = 0;
    // The first three bytes of `setting` are sent.
    virtual bool SetTuning(const Byte* setting) = 0;
    virtual bool CallFunction2() = 0;
    virtual bool CallFunction3() = 0;
    virtual bool CallFunction4() = 0;
    virtual bool CallFunction5() = 0;
    virtual bool CallFunction6() = 0;
};

class IFeature2240SurfaceTuning : public IIFeature2240SurfaceTuning,
                                  public Producer<IIFeature2240SurfaceTuning::Report> {
public:
    ~IFeature2240SurfaceTuning() override = default;
};

} // namespace portix
