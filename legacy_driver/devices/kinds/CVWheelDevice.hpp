#pragma once
#include "legacy_driver/devices/CVForceDevice.hpp"

// The wheel kinds: X force reports, up to three native conditions at once and
// the device's own centring spring. Some models also send an initialisation
// report when opened and a release report when let go.
class CVWheelDevice : public CVForceDevice {
public:
    HRESULT SendConfig(uint32_t centringStrength, uint32_t centringEnabled) override = 0;
    HRESULT Init(uint32_t externalId) override;
    HRESULT Release() override;

protected:
    CVWheelDevice(const DeviceModel& model, bool initReleaseReports)
        : CVForceDevice(model), m_initReleaseReports(initReleaseReports) {}
    std::unique_ptr<CSimThread> MakeSimThread() override;

private:
    // Writes (report id) 09 command through the simulation thread.
    void WriteWheelCommand(uint8_t command);

    bool m_initReleaseReports;
};
