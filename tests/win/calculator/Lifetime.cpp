// Lifetime and concurrency: values made, called and released from many threads at once
// (the first late-bound calls racing to load the type information), and the
// server's lock count and memory after many values have come and gone.
#include "CalculatorTest.h"

#include <psapi.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace calctest;
using dsptest::Variant;

namespace {

class Registered : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(registration_.Register()); }
    void TearDown() override { registration_.Unregister(); }

private:
    dsptest::TypeLibRegistration registration_;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new Registered);

SIZE_T CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // Wine reports no PrivateUsage; PagefileUsage is the committed private memory on both systems.
    return counters.PagefileUsage;
}

// Makes count values with one Calculator, each also summed and read back.
void MakeValues(ICalculator* calc, int count) {
    for (int i = 0; i < count; ++i) {
        ComPtr<IDispatch> value;
        if (calc->Make(i, -i, value.Put()) != S_OK) {
            ADD_FAILURE() << "Make failed at " << i;
            return;
        }
    }
}

}  // namespace

TEST(CalculatorLifetime, SixteenThreadsAtOnce) {
    constexpr int Threads = 16;
    constexpr int Rounds = 300;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([t, &ready, &failures] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            {
                ComPtr<ICalculator> calc = CreateCalculator();
                if (!calc) {
                    ++failures;
                } else {
                    ++ready;
                    while (ready.load() < Threads) std::this_thread::yield();
                    LPOLESTR name = const_cast<LPOLESTR>(L"Multiply");
                    for (int i = 0; i < Rounds; ++i) {
                        // Late-bound: (t + i i) * (t - i i) = t^2 + i^2, made from a text.
                        DISPID id = 0;
                        ComPtr<IDispatch> a;
                        wchar_t text[32];
                        swprintf(text, 32, L"%d+%di", t, i);
                        BSTR b = SysAllocString(text);
                        const bool parsed = calc->Parse(b, a.Put()) == S_OK;
                        SysFreeString(b);
                        VARIANT args[2];
                        V_VT(&args[0]) = VT_BSTR;
                        swprintf(text, 32, L"%d-%dj", t, i);
                        V_BSTR(&args[0]) = SysAllocString(text);
                        V_VT(&args[1]) = VT_DISPATCH;
                        V_DISPATCH(&args[1]) = a.Get();
                        DISPPARAMS params = {args, nullptr, 2, 0};
                        Variant product;
                        const bool called = parsed &&
                                            calc->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id) == S_OK &&
                                            calc->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                         &product.V, nullptr, nullptr) == S_OK;
                        SysFreeString(V_BSTR(&args[0]));
                        ::Complex parts = {};
                        if (!called || V_VT(&product.V) != VT_DISPATCH || !PartsOf(V_DISPATCH(&product.V), parts) ||
                            parts.Re != double(t) * t + double(i) * i || parts.Im != 0.0) {
                            ++failures;
                            break;
                        }
                        // The default member, late-bound, reads the same value.
                        DISPPARAMS none = {nullptr, nullptr, 0, 0};
                        Variant textValue;
                        if (V_DISPATCH(&product.V)
                                    ->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                             &textValue.V, nullptr, nullptr) != S_OK ||
                            V_VT(&textValue.V) != VT_BSTR) {
                            ++failures;
                            break;
                        }
                    }
                }
            }
            CoUninitialize();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_OK);
}

TEST(CalculatorLifetime, ManyValuesLeaveNothingBehind) {
    ComPtr<ICalculator> calc = CreateCalculator();
    ASSERT_TRUE(calc);
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_FALSE);  // the Calculator holds the server
    ComPtr<IDispatch> held;
    ASSERT_EQ(calc->Make(1, 2, held.Put()), S_OK);
    calc.Reset();
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_FALSE);  // so does a live value
    held.Reset();
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_OK);

    calc = CreateCalculator();
    ASSERT_TRUE(calc);
    MakeValues(calc.Get(), 100000);  // the heap settles
    const SIZE_T before = CommittedBytes();
    MakeValues(calc.Get(), 100000);
    const SIZE_T after = CommittedBytes();
    // A value costs at least 16 bytes: 100,000 kept would add well over 1 MB.
    EXPECT_LT(after, before + 512 * 1024) << before << " -> " << after;
    calc.Reset();
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_OK);
}

// Eight threads, each adding with its own Calculator and operands, or all
// with one shared set, or making values that another thread releases: every
// sum exact, and the server's count of live objects exact when they are done
// (the values count per thread, so a value released by another thread than
// the one that made it must still balance).
TEST(CalculatorLifetime, OwnSharedAndHandedOverFromEightThreads) {
    constexpr int Threads = 8;
    constexpr int Rounds = 2000;
    enum class Mode { Own, Shared, HandedOver };
    ComPtr<ICalculator> shared = CreateCalculator();
    ASSERT_TRUE(shared);
    ComPtr<IDispatch> sharedA, sharedB;
    ASSERT_EQ(shared->Make(1.5, -2.25, sharedA.Put()), S_OK);
    ASSERT_EQ(shared->Make(0.75, 3, sharedB.Put()), S_OK);
    for (const Mode mode : {Mode::Own, Mode::Shared, Mode::HandedOver}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::atomic<int> ready{0}, made{0}, failures{0};
        std::vector<std::vector<IDispatch*>> handed(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                {
                    ComPtr<ICalculator> own;
                    ComPtr<IDispatch> ownA, ownB;
                    ICalculator* calc = shared.Get();
                    IDispatch *a = sharedA.Get(), *b = sharedB.Get();
                    if (mode != Mode::Shared) {
                        own = CreateCalculator();
                        if (!own || own->Make(1.5, -2.25, ownA.Put()) != S_OK ||
                            own->Make(0.75, 3, ownB.Put()) != S_OK) {
                            ++failures;
                        }
                        calc = own.Get(), a = ownA.Get(), b = ownB.Get();
                    }
                    ++ready;
                    while (ready.load() < Threads) std::this_thread::yield();
                    VARIANT args[2];
                    V_VT(&args[0]) = VT_DISPATCH;
                    V_DISPATCH(&args[0]) = b;
                    V_VT(&args[1]) = VT_DISPATCH;
                    V_DISPATCH(&args[1]) = a;
                    DISPPARAMS params = {args, nullptr, 2, 0};
                    for (int i = 0; i < Rounds && calc != nullptr; ++i) {
                        Variant late;
                        ComPtr<IDispatch> early;
                        ::Complex parts[2] = {};
                        if (calc->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &late.V, nullptr,
                                         nullptr) != S_OK ||
                            V_VT(&late.V) != VT_DISPATCH || !PartsOf(V_DISPATCH(&late.V), parts[0]) ||
                            calc->Add(args[1], args[0], early.Put()) != S_OK || !PartsOf(early.Get(), parts[1])) {
                            ++failures;
                            break;
                        }
                        for (const ::Complex& sum : parts) {
                            if (!cmtest::SameValue(sum.Re, 2.25) || !cmtest::SameValue(sum.Im, 0.75)) ++failures;
                        }
                        if (mode == Mode::HandedOver && i % 4 == 0) {
                            handed[t].push_back(early.Detach());
                        }
                    }
                    ++made;
                    // The next thread's values are released here.
                    while (made.load() < Threads) std::this_thread::yield();
                    for (IDispatch* value : handed[(t + 1) % Threads]) value->Release();
                }
                CoUninitialize();
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_FALSE);  // the shared objects
    }
    sharedA.Reset();
    sharedB.Reset();
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_FALSE);
    shared.Reset();
    EXPECT_EQ(cmtest::Server::Instance().CanUnloadNow(), S_OK);
}
