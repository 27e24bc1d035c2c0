// Test main for the Windows test programs: --x87=24, --x87=53 or --x87=64 sets
// the x87 precision control first (Windows hosts run with 53 bits, a mingw-w64
// program's main with 64), then COM is initialised for the thread.
#include <windows.h>

#include <cstring>

#include <gtest/gtest.h>

#include "Server.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x87=24") == 0) cmtest::SetX87Precision(24);
        if (std::strcmp(argv[i], "--x87=53") == 0) cmtest::SetX87Precision(53);
        if (std::strcmp(argv[i], "--x87=64") == 0) cmtest::SetX87Precision(64);
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int rc = RUN_ALL_TESTS();
    CoUninitialize();
    return rc;
}
