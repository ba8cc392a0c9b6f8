/*
 * Gives wheel kinds their simulation thread. For models built with init/release reports, it writes
 * wheel command 03 after a successful Init and command 01 before the base Release.
 */
#include "legacy_driver/devices/kinds/CVWheelDevice.hpp"

#include "legacy_driver/simulation/CWheelSimThread.hpp"

#include <new>
#include <vector>

std::unique_ptr<CSimThread> CVWheelDevice::MakeSimThread() {
    return std::unique_ptr<CSimThread>(new (std::nothrow) CWheelSimThread(this));
}

void CVWheelDevice::WriteWheelCommand(uint8_t command) {
    if (!m_simThread)
        return;
    // The buffer is zeroed at full report size, so byte 0 and any bytes after byte 2 stay 0. Only
    // the output report length is written.
    std::vector<uint8_t> buffer(m_simThread->ReportBufferSize(), 0);
    buffer[1] = 0x09;
    buffer[2] = command;
    m_simThread->WriteReport(buffer.data(), m_simThread->GetOutputReportLength());
}

HRESULT CVWheelDevice::Init(uint32_t externalId) {
    const HRESULT result = CVForceDevice::Init(externalId);
    if (m_initReleaseReports && SUCCEEDED(result))
        WriteWheelCommand(0x03);
    return result;
}

HRESULT CVWheelDevice::Release() {
    if (m_initReleaseReports)
        WriteWheelCommand(0x01);
    return CVForceDevice::Release();
}
