/*
 * Builds the two five-byte rumble reports; the stop report is the rumble report with both level
 * bytes zero, and both builders return true.
 */
#include "legacy_driver/CMirrickRumbleSimThread.hpp"

bool CMirrickRumbleSimThread::BuildStopReport(uint8_t* buffer) {
    buffer[0] = 0x03;
    buffer[1] = 0x42;
    buffer[2] = 0x00;
    buffer[3] = 0x00;
    buffer[4] = 0x00;
    return true;
}

bool CMirrickRumbleSimThread::BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b) {
    buffer[0] = 0x03;
    buffer[1] = 0x42;
    buffer[2] = 0x00;
    buffer[3] = a;
    buffer[4] = b;
    return true;
}
