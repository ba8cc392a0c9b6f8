// libFuzzer's entropic power schedule updates a frequency for every coverage
// feature a run hits. Targets that drive the device core, with its threads,
// hit tens of thousands per run and run ten times slower with it; they run
// without it unless the command line names -entropic itself.
#pragma once

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-entropic=", 10) == 0) {
            return 0;
        }
    }
    static char option[] = "-entropic=0";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(option);
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
    return 0;
}
