// A fresh process: 32 threads make their first DllGetClassObject calls at
// once and must all get the one class object.
#include "Server.h"

namespace {

HANDLE start;
IClassFactory* results[32];

DWORD WINAPI Request(void* param) {
    WaitForSingleObject(start, INFINITE);
    auto** slot = static_cast<IClassFactory**>(param);
    cmtest::Server::Instance().GetClassObject(&CLSID_ComplexMath, &IID_IClassFactory, reinterpret_cast<void**>(slot));
    return 0;
}

TEST(ClassObjectRace, FirstRequestsRaceForOneClassObject) {
    cmtest::Server::Instance();  // loaded, nothing requested yet
    ASSERT_EQ(S_OK, cmtest::Server::Instance().CanUnloadNow());
    start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE threads[32];
    for (int i = 0; i < 32; ++i) threads[i] = CreateThread(nullptr, 0, Request, &results[i], 0, nullptr);
    Sleep(50);
    SetEvent(start);
    WaitForMultipleObjects(32, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    for (IClassFactory* f : results) {
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(results[0], f);
    }
    // 32 clients and the table: releasing the clients leaves the table's reference.
    for (int i = 0; i < 31; ++i) results[i]->Release();
    EXPECT_EQ(1u, results[31]->Release());
    EXPECT_EQ(S_OK, cmtest::Server::Instance().CanUnloadNow());
}

}  // namespace
