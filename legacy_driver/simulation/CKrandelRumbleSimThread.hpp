#pragma once
#include "legacy_driver/simulation/CRumbleSimThread.hpp"

// Rumble reports of the Krandel pad (0x51 motor report, 0xF3 stop). The Corvel
// and Wendrel pads speak the same reports.
class CKrandelRumbleSimThread : public CRumbleSimThread {
public:
    using CRumbleSimThread::CRumbleSimThread;
    ~CKrandelRumbleSimThread() override { Stop(); }

    bool BuildStopReport(uint8_t* buffer) override;
    bool BuildEnableReport(uint8_t* buffer) override;
    bool BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b) override;
};

class CCorvelRumbleSimThread final : public CKrandelRumbleSimThread {
public:
    using CKrandelRumbleSimThread::CKrandelRumbleSimThread;
    ~CCorvelRumbleSimThread() override { Stop(); }
};

class CWendrelRumbleSimThread final : public CKrandelRumbleSimThread {
public:
    using CKrandelRumbleSimThread::CKrandelRumbleSimThread;
    ~CWendrelRumbleSimThread() override { Stop(); }
};
