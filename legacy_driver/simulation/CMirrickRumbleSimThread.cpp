#include "legacy_driver/simulation/CMirrickRumbleSimThread.hpp"

// The stop report is the motor report with both motors at rest.
bool CMirrickRumbleSimThread::BuildStopReport(uint8_t* buffer) {
    return CMirrickRumbleSimThread::BuildRumbleReport(buffer, 0, 0);
}

bool CMirrickRumbleSimThread::BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b) {
    buffer[0] = 0x03;
    buffer[1] = 0x42;
    buffer[2] = 0x00;
    buffer[3] = a;
    buffer[4] = b;
    return true;
}
