/*
 * Wraps one open registry key handle behind open, create and close, and reads and writes values as
 * the RegistryValue variant, whose index picks the registry type. read_value queries the stored
 * type and size first, then hands the fetch to read_number or read_bytes; write_value maps the
 * variant back to a type and a byte span. read_value, write_value and delete_tree work on the key
 * the entry already holds, so open or create must succeed first. delete_tree recurses through
 * child entries of its own, each closing its handle as it leaves scope.
 */
#include "support/RegistryEntry.hpp"

#include <array>
#include <cstring>

namespace Norv {

namespace {

// Key names are at most 255 characters; the buffer leaves room to spare.
constexpr DWORD key_name_capacity = 261;

// Refuses a value stored wider than Number, such as 8 bytes under REG_DWORD; since number starts
// at zero, any bytes a narrower value does not cover stay zero.
template <typename Number>
RegistryValue read_number(HKEY key, const std::wstring& name, DWORD stored_size) {
    if (stored_size > sizeof(Number)) {
        return std::monostate{};
    }
    Number number = 0;
    DWORD size = sizeof(Number);
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number),
                         &size) != ERROR_SUCCESS) {
        return std::monostate{};
    }
    return number;
}

// Fetches at most stored_size bytes: if the value grew after its size was queried, the call fails
// and the result is empty, while a value that shrank is trimmed to the size the second call
// reports.
std::optional<std::vector<std::uint8_t>> read_bytes(HKEY key, const std::wstring& name,
                                                    DWORD stored_size) {
    std::vector<std::uint8_t> bytes(stored_size);
    DWORD size = stored_size;
    if (RegQueryValueExW(key, name.c_str(), nullptr, nullptr, bytes.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    bytes.resize(size < stored_size ? size : stored_size);
    return bytes;
}

} // namespace

RegistryEntry::~RegistryEntry() {
    close();
}

bool RegistryEntry::open(HKEY root, const std::wstring& subkey, REGSAM access) {
    // Any key held before is released first, so a failed open leaves the entry empty rather than
    // holding the old key.
    close();
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, access, &key) != ERROR_SUCCESS) {
        return false;
    }
    key_ = key;
    return true;
}

std::optional<DWORD> RegistryEntry::create(HKEY root, const std::wstring& subkey, REGSAM access) {
    close();
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                        &key, &disposition) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    key_ = key;
    switch (disposition) {
    case REG_CREATED_NEW_KEY:
        return 1;
    case REG_OPENED_EXISTING_KEY:
        return 2;
    default:
        return 0;
    }
}

bool RegistryEntry::close() {
    if (key_ == nullptr) {
        return true;
    }
    const LSTATUS status = RegCloseKey(key_);
    // The handle is dropped even when closing fails, so a second close never passes the same
    // handle to RegCloseKey again.
    key_ = nullptr;
    return status == ERROR_SUCCESS;
}

RegistryValue RegistryEntry::read_value(const std::wstring& name) const {
    DWORD type = 0;
    DWORD stored_size = 0;
    // A first query with no buffer gets only the type and size, which choose the reader and size
    // its buffer.
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &stored_size) !=
        ERROR_SUCCESS) {
        return std::monostate{};
    }
    switch (type) {
    case REG_DWORD:
        return read_number<std::uint32_t>(key_, name, stored_size);
    case REG_QWORD:
        return read_number<std::uint64_t>(key_, name, stored_size);
    case REG_SZ: {
        const auto bytes = read_bytes(key_, name, stored_size);
        if (!bytes) {
            return std::monostate{};
        }
        // Rounds down to whole wide characters: 7 stored bytes give 3 characters and the odd byte
        // is dropped.
        std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), bytes->data(), text.size() * sizeof(wchar_t));
        return text;
    }
    case REG_BINARY: {
        auto bytes = read_bytes(key_, name, stored_size);
        if (!bytes) {
            return std::monostate{};
        }
        return std::move(*bytes);
    }
    default:
        return std::monostate{};
    }
}

bool RegistryEntry::write_value(const std::wstring& name, const RegistryValue& value) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    DWORD type = REG_NONE;
    switch (value.index()) {
    case 1:
        data = reinterpret_cast<const BYTE*>(&std::get<1>(value));
        size = sizeof(std::uint32_t);
        type = REG_DWORD;
        break;
    case 2:
        data = reinterpret_cast<const BYTE*>(&std::get<2>(value));
        size = sizeof(std::uint64_t);
        type = REG_QWORD;
        break;
    case 3: {
        const std::wstring& text = std::get<3>(value);
        data = reinterpret_cast<const BYTE*>(text.c_str());
        // Includes the terminating NUL: L"ab" is stored as (2 + 1) * 2 = 6 bytes.
        size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        type = REG_SZ;
        break;
    }
    case 4: {
        const auto& bytes = std::get<4>(value);
        data = bytes.data();
        size = static_cast<DWORD>(bytes.size());
        type = REG_BINARY;
        break;
    }
    default:
        return false;
    }
    return RegSetValueExW(key_, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

bool RegistryEntry::replace_value(HKEY root, const std::wstring& subkey, const std::wstring& name,
                                  const RegistryValue& value) {
    if (key_ != nullptr) {
        return false;
    }
    if (!open(root, subkey, KEY_ALL_ACCESS)) {
        return false;
    }
    // Closes the key opened above on every return path below, leaving the entry empty again.
    struct CloseOnExit {
        RegistryEntry& entry;
        ~CloseOnExit() { entry.close(); }
    } close_on_exit{*this};

    const RegistryValue current = read_value(name);
    // Only a value that exists with the same registry type is overwritten; a missing one is not
    // created and a DWORD is never replaced by a string.
    if (current.index() == 0 || current.index() != value.index()) {
        return false;
    }
    return write_value(name, value);
}

bool RegistryEntry::delete_tree(const std::wstring& name) {
    // An empty name would stand for the open key itself and wipe it whole.
    if (name.empty()) {
        return false;
    }
    // A key without subkeys goes at once; one with children fails here and is emptied below first.
    if (RegDeleteKeyW(key_, name.c_str()) == ERROR_SUCCESS) {
        return true;
    }
    {
        RegistryEntry subkey;
        if (subkey.open(key_, name, KEY_ALL_ACCESS)) {
            std::array<wchar_t, key_name_capacity> child{};
            DWORD index = 0;
            for (;;) {
                // The length is reset on each pass, since the call overwrites it with the name's
                // length in characters.
                DWORD length = key_name_capacity;
                if (RegEnumKeyExW(subkey.key_, index, child.data(), &length, nullptr, nullptr,
                                  nullptr, nullptr) != ERROR_SUCCESS) {
                    break;
                }
                // A deleted child shifts the others down; a stuck one is
                // stepped over so the loop always ends.
                index = subkey.delete_tree(std::wstring(child.data(), length)) ? 0 : index + 1;
            }
        }
    }
    const LSTATUS status = RegDeleteKeyW(key_, name.c_str());
    // A key already gone counts as deleted.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool delete_registry_tree(HKEY root, const std::wstring& path, const std::wstring& name) {
    RegistryEntry entry;
    if (!entry.open(root, path, KEY_ALL_ACCESS)) {
        return false;
    }
    const bool deleted = entry.delete_tree(name);
    entry.close();
    return deleted;
}

} // namespace Norv
