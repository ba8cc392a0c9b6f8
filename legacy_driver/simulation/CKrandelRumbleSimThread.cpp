/*
 * These builders fill the buffer after byte 0, which WriteReport replaces with the report id. The
 * motor values go in bytes 3 and 5, and every builder reports success.
 */
#include "legacy_driver/simulation/CKrandelRumbleSimThread.hpp"

bool CKrandelRumbleSimThread::BuildStopReport(uint8_t* buffer) {
    buffer[1] = 0xF3;
    return true;
}

bool CKrandelRumbleSimThread::BuildEnableReport(uint8_t* buffer) {
    buffer[1] = 0xFA;
    buffer[2] = 0xFE;
    return true;
}

bool CKrandelRumbleSimThread::BuildRumbleReport(uint8_t* buffer, uint8_t a, uint8_t b) {
    buffer[1] = 0x51;
    buffer[2] = 0x00;
    buffer[3] = a;
    buffer[4] = 0x00;
    buffer[5] = b;
    return true;
}
