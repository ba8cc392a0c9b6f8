#pragma once
#include "legacy_driver/simulation/CSimThread.hpp"

// Simulation thread of the rumble pads: the summed X and Y forces drive the
// two motors; the models differ only in the reports they build.
class CRumbleSimThread : public CSimThread {
public:
    explicit CRumbleSimThread(CVDevice* device);
    ~CRumbleSimThread() override;

    bool Run(bool stop) override;
    int Tick() override;
    virtual bool BuildStopReport(uint8_t* buffer);
    virtual bool BuildEnableReport(uint8_t* buffer);
    virtual bool BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b);

protected:
    void WriteFinalReports() override;

private:
    int32_t m_lastX = 1;
    int32_t m_lastY = 1;
    int32_t m_refreshCountdown = 16;
};
