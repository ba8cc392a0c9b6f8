// DIEFFESCAPE as DirectInput hands it to an effect driver's Escape, for the
// native build of the escape decoder's fuzz target.
#pragma once

#include <windows.h>

struct DIEFFESCAPE {
    DWORD dwSize;
    DWORD dwCommand;
    LPVOID lpvInBuffer;
    DWORD cbInBuffer;
    LPVOID lpvOutBuffer;
    DWORD cbOutBuffer;
};
