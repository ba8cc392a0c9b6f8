// The combase.dll entry points: what the wrappers answer when the runtime
// or some of its functions are missing, and the real module under Wine.
#include "Windows/winrt/WinRTEntryPoints.hpp"
#include "Windows/winrt/WinRTString.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using portix::WinRTEntryPoints;

// Each fake succeeds and, where it has an output, sets it to null. They only need to exist so the
// lookups below can hand out their addresses.
HRESULT WINAPI fake_initialize(int) {
    return S_OK;
}
void WINAPI fake_uninitialize() {}
HRESULT WINAPI fake_activate_instance(HSTRING, IInspectable** instance) {
    *instance = nullptr;
    return S_OK;
}
HRESULT WINAPI fake_get_activation_factory(HSTRING, REFIID, void** factory) {
    *factory = nullptr;
    return S_OK;
}

// Answers the four Ro names with the fakes and returns nullptr for any other name, as a missing
// export would.
void* ro_entry(const char* name) {
    if (std::strcmp(name, "RoInitialize") == 0) {
        return reinterpret_cast<void*>(&fake_initialize);
    }
    if (std::strcmp(name, "RoUninitialize") == 0) {
        return reinterpret_cast<void*>(&fake_uninitialize);
    }
    if (std::strcmp(name, "RoActivateInstance") == 0) {
        return reinterpret_cast<void*>(&fake_activate_instance);
    }
    if (std::strcmp(name, "RoGetActivationFactory") == 0) {
        return reinterpret_cast<void*>(&fake_get_activation_factory);
    }
    return nullptr;
}

// Each variant hides exactly one name and delegates the rest to ro_entry, so a single missing
// function can be tested.
void* without_uninitialize(const char* name) {
    return std::strcmp(name, "RoUninitialize") == 0 ? nullptr : ro_entry(name);
}
void* without_activation(const char* name) {
    return std::strcmp(name, "RoActivateInstance") == 0 ? nullptr : ro_entry(name);
}
// Stands for a missing module: every lookup fails.
void* nothing(const char*) {
    return nullptr;
}

// available() must be true only when all four functions resolve. Lacking one, or all of them,
// makes it false.
TEST(WinRTEntryPointsTest, RuntimeCountsAsPresentOnlyWithAllFourRoFunctions) {
    struct Case {
        const char* name;
        WinRTEntryPoints::Lookup lookup;
        bool available;
    };
    const Case cases[] = {
        {"all four", &ro_entry, true},
        {"no RoUninitialize", &without_uninitialize, false},
        {"no RoActivateInstance", &without_activation, false},
        {"no combase.dll", &nothing, false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(WinRTEntryPoints(each.lookup).available(), each.available) << each.name;
    }
}

TEST(WinRTEntryPointsTest, WithoutTheRuntimeEveryWrapperFailsAndLeavesItsOutputs) {
    const WinRTEntryPoints absent(&nothing);
    EXPECT_EQ(absent.initialize(1), E_FAIL);

    // A non-null marker that is never dereferenced. Finding it unchanged proves the wrapper left
    // the output alone rather than nulling it.
    auto* const untouched = reinterpret_cast<IInspectable*>(0x1234);
    IInspectable* instance = untouched;
    EXPECT_EQ(absent.activate_instance(nullptr, &instance), E_FAIL);
    EXPECT_EQ(instance, untouched);

    void* factory = untouched;
    EXPECT_EQ(absent.get_activation_factory(nullptr, __uuidof(IInspectable), &factory), E_FAIL);
    EXPECT_EQ(factory, untouched);

    // 77 serves as the same kind of marker for the length output.
    std::uint32_t length = 77;
    EXPECT_EQ(absent.string_buffer(reinterpret_cast<HSTRING>(0x10), &length), nullptr);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(absent.create_string(L"text", 4), nullptr);

    // Strings made over it are empty rather than a crash.
    const portix::WinRTString text(L"device", absent);
    EXPECT_EQ(text.get(), nullptr);
    EXPECT_EQ(text.utf8(), "");
}

TEST(WinRTEntryPointsTest, CombaseComesFromTheSystemFolderAndAnswersByName) {
    // Uses the real module: a known export resolves, and an unknown name yields nullptr.
    EXPECT_NE(portix::combase_entry("WindowsCreateString"), nullptr);
    EXPECT_EQ(portix::combase_entry("NoSuchEntryPointAnywhere"), nullptr);
    // The real string functions round-trip text that is not ASCII.
    const portix::WinRTString text(L"R\u00e4der \u2713");
    EXPECT_EQ(text.utf8(), "R\xc3\xa4"
                           "der \xe2\x9c\x93");
}

} // namespace
