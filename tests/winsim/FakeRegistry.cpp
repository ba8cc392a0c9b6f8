/*
 * Keeps the simulated registry as a map from lower-cased full paths to keys, each holding its
 * child names in the order first added and its values by lower-cased name. The empty path stands
 * for HKEY_LOCAL_MACHINE itself. Opened keys get counter-made handles mapped to their lower-cased
 * paths, and every public call takes the one registry mutex.
 */
#include "tests/winsim/FakeRegistry.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ffbtest::windows {
namespace {

std::string lower(std::string text) {
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Joining onto the empty root gives the child alone, so top-level keys have no leading backslash.
std::string join(const std::string& parent, const std::string& child) {
    return parent.empty() ? child : parent + "\\" + child;
}

} // namespace

void FakeRegistry::add_key(const std::string& path) {
    std::lock_guard lock(registry_mutex_);
    std::string parent;
    std::size_t start = 0;
    // Visits every part, the last one included: for "A\B" it takes "A" (start 0) and then "A\B"
    // (start 2), and ends once start reaches 4, past the size of 3.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string name = path.substr(start, end - start);
        const std::string full = join(parent, name);
        // Only a key seen for the first time is listed under its parent, so adding a path twice,
        // or in another case, keeps one child entry in its first spelling.
        if (keys_.count(lower(full)) == 0) {
            keys_[lower(full)];
            keys_[lower(parent)].children.push_back(name);
        }
        parent = full;
        start = end + 1;
    }
}

void FakeRegistry::set_value(const std::string& path, const std::string& name, DWORD type,
                             std::vector<std::uint8_t> data) {
    // add_key takes the mutex itself, so it runs before this lock is taken; std::mutex is not
    // recursive.
    add_key(path);
    std::lock_guard lock(registry_mutex_);
    keys_[lower(path)].values[lower(name)] = Value{type, std::move(data)};
}

void FakeRegistry::set_string(const std::string& path, const std::string& name,
                              const std::string& text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    set_value(path, name, REG_SZ, std::move(data));
}

void FakeRegistry::set_qword(const std::string& path, const std::string& name,
                             std::uint64_t value) {
    std::vector<std::uint8_t> data(sizeof(value));
    std::memcpy(data.data(), &value, sizeof(value));
    set_value(path, name, REG_QWORD, std::move(data));
}

int FakeRegistry::opens() const {
    std::lock_guard lock(registry_mutex_);
    return opens_;
}

int FakeRegistry::open_keys() const {
    std::lock_guard lock(registry_mutex_);
    return static_cast<int>(handles_.size());
}

FakeRegistry::Key* FakeRegistry::key_of(HKEY key, std::string* path) {
    std::string found;
    // HKEY_LOCAL_MACHINE maps to the empty root path; any other handle must be one this registry
    // handed out and has not yet closed.
    if (key != HKEY_LOCAL_MACHINE) {
        auto it = handles_.find(key);
        if (it == handles_.end()) {
            return nullptr;
        }
        found = it->second;
    }
    auto it = keys_.find(found);
    if (it == keys_.end()) {
        return nullptr;
    }
    if (path != nullptr) {
        *path = found;
    }
    return &it->second;
}

LSTATUS FakeRegistry::RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM, PHKEY result) {
    std::lock_guard lock(registry_mutex_);
    std::string parent;
    if (key_of(key, &parent) == nullptr || sub_key == nullptr || result == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    const std::string path = lower(join(parent, sub_key));
    if (keys_.count(path) == 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    auto handle = reinterpret_cast<HKEY>(next_handle_++);
    handles_[handle] = path;
    ++opens_;
    *result = handle;
    return ERROR_SUCCESS;
}

LSTATUS FakeRegistry::RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_length) {
    std::lock_guard lock(registry_mutex_);
    Key* found = key_of(key, nullptr);
    if (found == nullptr || name == nullptr || name_length == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    if (index >= found->children.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const std::string& child = found->children[index];
    // The length must leave room for the terminator: a 5-letter name needs at least 6, and on
    // success the length comes back without it.
    if (*name_length <= child.size()) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, child.c_str(), child.size() + 1);
    *name_length = static_cast<DWORD>(child.size());
    return ERROR_SUCCESS;
}

LSTATUS FakeRegistry::RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD type, LPBYTE data,
                                       LPDWORD size) {
    std::lock_guard lock(registry_mutex_);
    Key* found = key_of(key, nullptr);
    if (found == nullptr || value_name == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    auto it = found->values.find(lower(value_name));
    if (it == found->values.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const auto& value = it->second;
    if (type != nullptr) {
        *type = value.type;
    }
    const DWORD needed = static_cast<DWORD>(value.data.size());
    // A null data pointer is a size query and succeeds with the needed size; a buffer that is too
    // small gets the size and ERROR_MORE_DATA.
    if (data == nullptr || size == nullptr || *size < needed) {
        if (size != nullptr) {
            *size = needed;
        }
        return data == nullptr ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS FakeRegistry::RegCloseKey(HKEY key) {
    std::lock_guard lock(registry_mutex_);
    // Only opened handles are in the map, so closing HKEY_LOCAL_MACHINE or an unknown handle
    // fails.
    return handles_.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace ffbtest::windows
