/*
 * Tests RegistryEntry against the live registry, each test in its own scratch key under
 * HKEY_CURRENT_USER that is deleted afterwards. Values are set up and checked through the raw
 * Win32 helpers, so each test sees what the registry really holds, not what RegistryEntry reports.
 * The cases cover creating and opening keys, reading each value type under its size rules and
 * writing each variant alternative. They also cover replacing a value only when it exists with the
 * same type and no key is held, and deleting key trees.
 */
#include "support/RegistryEntry.hpp"

#include "tests/support/ScratchRegistry.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ffbtest::support {
namespace {

using Norv::RegistryEntry;
using Norv::RegistryValue;

using Bytes = std::vector<std::uint8_t>;

// Each test gets a fresh ScratchKey, so tests never see each other's keys or values.
class RegistryEntryTest : public ::testing::Test {
protected:
    ScratchKey scratch;
};

TEST_F(RegistryEntryTest, CreateReportsNewAndExistingKeys) {
    RegistryEntry entry;
    // create returns 1 for a key it made and 2 for one that was already there. These are the
    // values of the Win32 dispositions REG_CREATED_NEW_KEY and REG_OPENED_EXISTING_KEY.
    EXPECT_EQ(entry.create(HKEY_CURRENT_USER, scratch.sub(L"made"), KEY_ALL_ACCESS), 1u);
    EXPECT_TRUE(entry.close());
    EXPECT_EQ(entry.create(HKEY_CURRENT_USER, scratch.sub(L"made"), KEY_ALL_ACCESS), 2u);
    EXPECT_TRUE(entry.close());
    // close is accepted on an entry that holds no key, so a second close still returns true.
    EXPECT_TRUE(entry.close()) << "closing without a key";
}

TEST_F(RegistryEntryTest, CreateThatCannotBeDoneGivesNothing) {
    // A volatile key can only have volatile children, and create makes
    // lasting keys.
    HKEY parent = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, scratch.sub(L"volatile").c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &parent, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parent);
    RegistryEntry entry;
    // On failure create gives an empty optional and leaves no child key behind.
    EXPECT_FALSE(entry.create(HKEY_CURRENT_USER, scratch.sub(L"volatile\\child"), KEY_ALL_ACCESS)
                     .has_value());
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"volatile\\child")));
    // Opening a key that does not exist returns false and the entry holds nothing, so the close
    // below still succeeds.
    EXPECT_FALSE(entry.open(HKEY_CURRENT_USER, scratch.sub(L"missing"), KEY_READ));
    EXPECT_TRUE(entry.close());
}

TEST_F(RegistryEntryTest, ReadsEachValueTypeAsStored) {
    const std::uint32_t dword = 0x12345678;
    const std::uint64_t qword = 0x0123456789ABCDEFull;
    const std::uint64_t wide_dword = 7;
    const std::uint8_t twelve[12] = {1};
    const wchar_t with_nul[] = L"abc"; // 4 characters stored
    const wchar_t multi[] = L"one\0two\0";
    const Bytes binary = {0x00, 0xFF, 0x10};
    const std::wstring& key = scratch.path();
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"dword", REG_DWORD, &dword, 4));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"qword", REG_QWORD, &qword, 8));
    // A REG_DWORD stored with 8 bytes and a REG_QWORD stored with 12 bytes make read_value meet
    // numbers whose size does not match their type.
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"long dword", REG_DWORD, &wide_dword, 8));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"long qword", REG_QWORD, twelve, 12));
    // with_nul holds four characters, so its 8 bytes store abc plus its NUL. The expected string
    // keeps that NUL as a fourth character.
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"sz", REG_SZ, with_nul, 8));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"multi", REG_MULTI_SZ, multi, sizeof(multi)));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"expand", REG_EXPAND_SZ, with_nul, 8));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"binary", REG_BINARY, binary.data(), 3));

    struct Case {
        const wchar_t* name;
        RegistryValue expected;
    };
    // read_value gives std::monostate for a missing value, for REG_MULTI_SZ and REG_EXPAND_SZ, and
    // for a number of the wrong size. Strings come back with every stored character, including the
    // trailing NUL.
    const Case cases[] = {
        {L"dword", std::uint32_t{0x12345678}}, {L"qword", std::uint64_t{0x0123456789ABCDEFull}},
        {L"long dword", std::monostate{}},     {L"long qword", std::monostate{}},
        {L"sz", std::wstring(L"abc\0", 4)},    {L"multi", std::monostate{}},
        {L"expand", std::monostate{}},         {L"binary", binary},
        {L"missing", std::monostate{}},
    };
    RegistryEntry entry;
    ASSERT_TRUE(entry.open(HKEY_CURRENT_USER, key, KEY_READ));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        const RegistryValue value = entry.read_value(c.name);
        // Comparing the index first makes a failure show which alternative came back, not only
        // that the values differ.
        EXPECT_EQ(value.index(), c.expected.index());
        EXPECT_TRUE(value == c.expected);
    }
    RegistryEntry closed;
    // An entry that never opened a key reads nothing: index 0 is std::monostate.
    EXPECT_EQ(closed.read_value(L"dword").index(), 0u);
}

TEST_F(RegistryEntryTest, WritesEachTagWithItsTypeAndSize) {
    struct Case {
        const wchar_t* name;
        RegistryValue value;
        DWORD type;
        Bytes bytes;
    };
    // Numbers are stored little-endian, so 0x01020304 becomes the bytes 4, 3, 2, 1. A string is
    // stored with one terminating NUL: L"ab" takes 6 bytes and an empty string takes 2 zero bytes.
    const Case cases[] = {
        {L"dword", std::uint32_t{0x01020304}, REG_DWORD, {4, 3, 2, 1}},
        {L"qword", std::uint64_t{0x0102030405060708ull}, REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
        {L"sz", std::wstring(L"ab"), REG_SZ, bytes_of(std::wstring(L"ab\0", 3))},
        {L"empty sz", std::wstring(), REG_SZ, {0, 0}},
        {L"binary", Bytes{9, 8, 7}, REG_BINARY, {9, 8, 7}},
    };
    RegistryEntry entry;
    ASSERT_TRUE(entry.open(HKEY_CURRENT_USER, scratch.path(), KEY_ALL_ACCESS));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name);
        EXPECT_TRUE(entry.write_value(c.name, c.value));
        const auto stored = query_raw(HKEY_CURRENT_USER, scratch.path(), c.name);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->bytes, c.bytes);
    }
    // std::monostate has nothing to write, so write_value fails and no value named none appears.
    EXPECT_FALSE(entry.write_value(L"none", std::monostate{}));
    EXPECT_FALSE(query_raw(HKEY_CURRENT_USER, scratch.path(), L"none").has_value());
}

TEST_F(RegistryEntryTest, ReplaceValueRewritesOnlyAnExistingValueOfTheSameType) {
    const std::wstring key = scratch.sub(L"OEMForceFeedback");
    make_key(HKEY_CURRENT_USER, key);
    const std::uint32_t number = 5;
    ASSERT_TRUE(set_raw_string(HKEY_CURRENT_USER, key, L"string", L"old"));
    ASSERT_TRUE(set_raw(HKEY_CURRENT_USER, key, L"number", REG_DWORD, &number, 4));

    RegistryEntry entry;
    // replace_value opens the key itself, writes the value and closes the key again. The stored
    // bytes include the terminating NUL.
    EXPECT_TRUE(entry.replace_value(HKEY_CURRENT_USER, key, L"string", std::wstring(L"new")));
    EXPECT_EQ(query_raw(HKEY_CURRENT_USER, key, L"string")->bytes,
              bytes_of(std::wstring(L"new\0", 4)));

    // Same entry again: the key was closed after the first call.
    EXPECT_FALSE(entry.replace_value(HKEY_CURRENT_USER, key, L"absent", std::wstring(L"x")));
    // A value that does not exist yet is not created.
    EXPECT_FALSE(query_raw(HKEY_CURRENT_USER, key, L"absent").has_value());

    // The stored value is a REG_DWORD and the new one is a string, so the call is refused and the
    // stored type stays REG_DWORD.
    EXPECT_FALSE(entry.replace_value(HKEY_CURRENT_USER, key, L"number", std::wstring(L"x")));
    EXPECT_EQ(query_raw(HKEY_CURRENT_USER, key, L"number")->type, static_cast<DWORD>(REG_DWORD));

    EXPECT_FALSE(entry.replace_value(HKEY_CURRENT_USER, key, L"string", std::monostate{}));
    // A missing key is not created either.
    EXPECT_FALSE(
        entry.replace_value(HKEY_CURRENT_USER, scratch.sub(L"nokey"), L"x", std::uint32_t{1}));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"nokey")));
    // With a matching type the same entry still replaces the value, so the earlier failures left
    // it closed and usable.
    EXPECT_TRUE(entry.replace_value(HKEY_CURRENT_USER, key, L"number", std::uint32_t{6}));
}

TEST_F(RegistryEntryTest, ReplaceValueRefusesWhileTheEntryHoldsAKey) {
    const std::wstring key = scratch.sub(L"held");
    make_key(HKEY_CURRENT_USER, key);
    ASSERT_TRUE(set_raw_string(HKEY_CURRENT_USER, key, L"CLSID", L"old"));
    RegistryEntry entry;
    ASSERT_TRUE(entry.open(HKEY_CURRENT_USER, scratch.path(), KEY_ALL_ACCESS));
    // The entry already holds the scratch key, so replace_value refuses, and the value keeps its
    // old text.
    EXPECT_FALSE(entry.replace_value(HKEY_CURRENT_USER, key, L"CLSID", std::wstring(L"new")));
    EXPECT_EQ(query_raw(HKEY_CURRENT_USER, key, L"CLSID")->bytes,
              bytes_of(std::wstring(L"old\0", 4)));
    // The held key is untouched and still usable.
    EXPECT_TRUE(entry.write_value(L"still open", std::uint32_t{1}));
}

TEST_F(RegistryEntryTest, DeleteTreeRemovesNestedKeysAndAcceptsAMissingOne) {
    const std::uint32_t one = 1;
    // Each nested key carries a value, so delete_tree has to remove keys that are not empty. keep
    // is a sibling that must survive.
    for (const wchar_t* path : {L"tree\\a\\b\\c", L"tree\\a\\d", L"tree\\e", L"keep"}) {
        make_key(HKEY_CURRENT_USER, scratch.sub(path));
        set_raw(HKEY_CURRENT_USER, scratch.sub(path), L"v", REG_DWORD, &one, 4);
    }
    RegistryEntry entry;
    ASSERT_TRUE(entry.open(HKEY_CURRENT_USER, scratch.path(), KEY_ALL_ACCESS));
    EXPECT_TRUE(entry.delete_tree(L"tree"));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"tree")));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"keep")));
    // Deleting a tree that is already gone, or one that never existed, still reports success.
    EXPECT_TRUE(entry.delete_tree(L"tree"));
    EXPECT_TRUE(entry.delete_tree(L"never there"));
}

TEST_F(RegistryEntryTest, DeleteTreeWithAnEmptyNameLeavesTheOpenKeyAlone) {
    make_key(HKEY_CURRENT_USER, scratch.sub(L"victim\\child"));
    RegistryEntry entry;
    ASSERT_TRUE(entry.open(HKEY_CURRENT_USER, scratch.sub(L"victim"), KEY_ALL_ACCESS));
    // An empty name would address the open key itself, so delete_tree refuses it and the child
    // below victim stays.
    EXPECT_FALSE(entry.delete_tree(std::wstring()));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"victim\\child")));
}

TEST_F(RegistryEntryTest, DeleteRegistryTreeNeedsItsParentPath) {
    make_key(HKEY_CURRENT_USER, scratch.sub(L"parent\\child\\grandchild"));
    // When the parent path does not exist, delete_registry_tree fails and changes nothing.
    EXPECT_FALSE(
        Norv::delete_registry_tree(HKEY_CURRENT_USER, scratch.sub(L"no parent"), L"child"));
    EXPECT_TRUE(Norv::delete_registry_tree(HKEY_CURRENT_USER, scratch.sub(L"parent"), L"child"));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"parent\\child")));
    // Only the named child and everything under it go; the parent key stays.
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, scratch.sub(L"parent")));
}

} // namespace
} // namespace ffbtest::support
