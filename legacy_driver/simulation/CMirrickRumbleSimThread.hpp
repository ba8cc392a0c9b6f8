#pragma once
#include "legacy_driver/simulation/CRumbleSimThread.hpp"

// Rumble reports of the Mirrick pad (report 03 42, motor values in bytes 3 and
// 4). The Brillow pad speaks the same reports.
class CMirrickRumbleSimThread : public CRumbleSimThread {
public:
    using CRumbleSimThread::CRumbleSimThread;
    ~CMirrickRumbleSimThread() override { Stop(); }

    bool BuildStopReport(uint8_t* buffer) override;
    bool BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b) override;
};

class CBrillowRumbleSimThread final : public CMirrickRumbleSimThread {
public:
    using CMirrickRumbleSimThread::CMirrickRumbleSimThread;
    ~CBrillowRumbleSimThread() override { Stop(); }
};
