#pragma once
#include "legacy_driver/simulation/CSimThread.hpp"

#include <array>

// Simulation thread of the flight-controller joystick: one 64-byte report
// carries both forces, the device's centring records and the records of the
// two strongest springs and dampers.
class CIslindSimThread : public CSimThread {
public:
    static constexpr uint32_t ReportSize = 64;

    explicit CIslindSimThread(CVDevice* device);
    ~CIslindSimThread() override;

    bool Run(bool stop) override;
    int Tick() override;

    // The report the tick keeps and sends when it changes; SendConfig writes
    // the centring records into it. Callers hold the device mutex.
    uint8_t* CurrentReport() { return m_current.data(); }

protected:
    void WriteFinalReports() override;

private:
    std::array<uint8_t, ReportSize> m_lastSent{};
    std::array<uint8_t, ReportSize> m_current{};
};
