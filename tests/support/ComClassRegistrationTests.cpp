/*
 * Tests COM class registration under a scratch HKEY_CURRENT_USER key. The class key and its
 * InProcServer32 subkey must get the same values on a second write, and removal must delete only
 * the class key. Volatile keys placed in the way make the writes fail, and module_path must refuse
 * a buffer that the path exactly fills.
 */
#include "support/ComClassRegistration.hpp"
#include "support/WideStrings.hpp"
#include "tests/support/ScratchRegistry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ffbtest::support {
namespace {

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr CLSID TestClass = {
    0x0f1e2d3c, 0x4b5a, 0x6978, {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0}};

// Returns <missing> for an absent or non-string value. Otherwise it strips the trailing NULs that
// stored strings carry, so the result compares equal to a plain literal.
std::wstring read_text(const std::wstring& path, const std::wstring& name) {
    const auto value = query_raw(HKEY_CURRENT_USER, path, name);
    if (!value || value->type != REG_SZ)
        return L"<missing>";
    std::wstring text(reinterpret_cast<const wchar_t*>(value->bytes.data()),
                      value->bytes.size() / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

void make_volatile_key(const std::wstring& path) {
    HKEY key = nullptr;
    // An ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(ComClassRegistration, WritesTheClassKeyTwiceAlikeAndRemovesIt) {
    ScratchKey scratch;
    const std::wstring key = scratch.sub(Norv::clsid_to_wstring(TestClass));
    // The second round writes over keys that already exist, and must succeed with the same values.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Norv::register_com_class(HKEY_CURRENT_USER, scratch.path(), TestClass,
                                             L"Test Class", L"C:\\drivers\\test.dll"));
        EXPECT_EQ(read_text(key, std::wstring()), L"Test Class");
        EXPECT_EQ(read_text(key + L"\\InProcServer32", std::wstring()), L"C:\\drivers\\test.dll");
        EXPECT_EQ(read_text(key + L"\\InProcServer32", L"ThreadingModel"), L"Both");
    }
    EXPECT_TRUE(Norv::unregister_com_class(HKEY_CURRENT_USER, scratch.path(), TestClass));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, scratch.path())) << "the parent stays";
    EXPECT_TRUE(Norv::unregister_com_class(HKEY_CURRENT_USER, scratch.sub(L"missing"), TestClass))
        << "nothing to remove is success";
}

// A volatile key can only have volatile children, so these writes fail.
TEST(ComClassRegistration, AKeyThatCannotBeWrittenIsReported) {
    ScratchKey scratch;
    make_volatile_key(scratch.sub(L"volatile"));
    EXPECT_FALSE(Norv::register_com_class(HKEY_CURRENT_USER, scratch.sub(L"volatile"), TestClass,
                                          L"Test Class", L"C:\\test.dll"))
        << "the class key itself";

    // Here the parent stays writable but the class key itself is volatile, so the write that fails
    // moves down to InProcServer32.
    const std::wstring key = scratch.sub(Norv::clsid_to_wstring(TestClass));
    make_volatile_key(key);
    EXPECT_FALSE(Norv::register_com_class(HKEY_CURRENT_USER, scratch.path(), TestClass,
                                          L"Test Class", L"C:\\test.dll"))
        << "its InProcServer32 subkey";
}

TEST(ComClassRegistration, ATruncatedModulePathIsRefused) {
    const auto full = Norv::module_path(nullptr);
    ASSERT_TRUE(full.has_value());
    EXPECT_FALSE(Norv::module_path(nullptr, 0).has_value());
    // A buffer of exactly the path's length leaves no room for the terminator, so the result
    // counts as cut short. One more character gives the same path as the default call.
    EXPECT_FALSE(Norv::module_path(nullptr, static_cast<DWORD>(full->size())).has_value())
        << "a path that exactly fills the buffer has lost its end";
    EXPECT_EQ(Norv::module_path(nullptr, static_cast<DWORD>(full->size() + 1)), full);
}

} // namespace
} // namespace ffbtest::support
