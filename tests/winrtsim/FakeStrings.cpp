/*
 * Implements the bookkeeping behind FakeStrings. Three plain functions stand in for the runtime's
 * create, delete and raw-buffer string calls, and lookup maps their names so an entry-point table
 * can be built over them. All state lives in one process-wide registry behind a mutex. Each handle
 * is the address of its Record, and deletion only marks the record, so misuse becomes a recorded
 * fault instead of a crash.
 */
#include "tests/winrtsim/FakeStrings.hpp"

#include <cstring>
#include <memory>
#include <mutex>

namespace ffbtest::winrt {

namespace {

struct Record {
    std::wstring text;
    bool deleted = false;
};

// The registry behind the table's plain function pointers: test support
// state, reset by each test that uses it.
struct Registry {
    std::mutex guard;
    // Records are held by unique_ptr so that their addresses, which serve as handles, stay fixed
    // when the vector grows.
    std::vector<std::unique_ptr<Record>> records;
    std::vector<std::string> faults;
    int live = 0;

    // A linear scan that compares each record's address with the handle; an unknown handle yields
    // null.
    Record* find(HSTRING handle) {
        for (auto& record : records) {
            if (reinterpret_cast<HSTRING>(record.get()) == handle) {
                return record.get();
            }
        }
        return nullptr;
    }
};

Registry& registry() {
    static Registry books;
    return books;
}

HRESULT WINAPI create_string(const wchar_t* text, std::uint32_t length, HSTRING* out) {
    if (out == nullptr || (length > 0 && text == nullptr)) {
        return E_INVALIDARG;
    }
    // An empty string is the null handle and makes no record, so it never counts in live; delete
    // and read both treat null as empty.
    if (length == 0) {
        *out = nullptr;
        return S_OK;
    }
    auto& books = registry();
    std::lock_guard lock(books.guard);
    books.records.push_back(std::make_unique<Record>(Record{std::wstring(text, length)}));
    ++books.live;
    *out = reinterpret_cast<HSTRING>(books.records.back().get());
    return S_OK;
}

HRESULT WINAPI delete_string(HSTRING handle) {
    if (handle == nullptr) {
        return S_OK;
    }
    auto& books = registry();
    std::lock_guard lock(books.guard);
    Record* record = books.find(handle);
    if (record == nullptr) {
        books.faults.push_back("deleted a string that was never made");
    } else if (record->deleted) {
        books.faults.push_back("deleted \"" +
                               std::string(record->text.begin(), record->text.end()) + "\" twice");
    } else {
        record->deleted = true;
        --books.live;
    }
    // Always returns S_OK, so misuse shows up only in faults.
    return S_OK;
}

const wchar_t* WINAPI string_buffer(HSTRING handle, std::uint32_t* length) {
    if (handle == nullptr) {
        if (length != nullptr) {
            *length = 0;
        }
        return L"";
    }
    auto& books = registry();
    std::lock_guard lock(books.guard);
    Record* record = books.find(handle);
    if (record == nullptr || record->deleted) {
        books.faults.push_back(
            record == nullptr ? "read a string that was never made"
                              : "read \"" + std::string(record->text.begin(), record->text.end()) +
                                    "\" after deleting it");
        if (length != nullptr) {
            *length = 0;
        }
        return L"";
    }
    if (length != nullptr) {
        *length = static_cast<std::uint32_t>(record->text.size());
    }
    // The pointer stays valid after deletion, because records are freed only by reset.
    return record->text.c_str();
}

void* lookup(const char* name) {
    if (std::strcmp(name, "WindowsCreateString") == 0) {
        return reinterpret_cast<void*>(&create_string);
    }
    if (std::strcmp(name, "WindowsDeleteString") == 0) {
        return reinterpret_cast<void*>(&delete_string);
    }
    if (std::strcmp(name, "WindowsGetStringRawBuffer") == 0) {
        return reinterpret_cast<void*>(&string_buffer);
    }
    // Any other name, activation entry points included, yields null.
    return nullptr;
}

} // namespace

const portix::WinRTEntryPoints& FakeStrings::entries() {
    static const portix::WinRTEntryPoints table(&lookup);
    return table;
}

void FakeStrings::reset() {
    auto& books = registry();
    std::lock_guard lock(books.guard);
    // Clearing records frees every Record, so any handle or buffer pointer obtained before the
    // reset dangles.
    books.records.clear();
    books.faults.clear();
    books.live = 0;
}

int FakeStrings::live() {
    auto& books = registry();
    std::lock_guard lock(books.guard);
    return books.live;
}

std::vector<std::string> FakeStrings::faults() {
    auto& books = registry();
    std::lock_guard lock(books.guard);
    return books.faults;
}

bool FakeStrings::alive(HSTRING handle) {
    auto& books = registry();
    std::lock_guard lock(books.guard);
    const Record* record = books.find(handle);
    return record != nullptr && !record->deleted;
}

} // namespace ffbtest::winrt
