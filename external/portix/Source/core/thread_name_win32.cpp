/*
 * Names the calling thread on Windows through SetThreadDescription, looked up at run time in an
 * already loaded system module and cached for the process. The UTF-8 name is converted to UTF-16
 * before the call. When the function is absent or the conversion fails, nothing happens.
 */
#include "core/thread_name.hpp"

#include "platform/ThreadDescription.hpp"

#include <vector>

namespace portix {
namespace {

platform::SetThreadDescriptionFn lookup_in(const wchar_t* module_name) {
    // Only modules that are already loaded: nothing is loaded from a search path.
    HMODULE module = GetModuleHandleW(module_name);
    if (module == nullptr) {
        return nullptr;
    }
    FARPROC proc = GetProcAddress(module, "SetThreadDescription");
    if (proc == nullptr) {
        return nullptr;
    }
    // FARPROC is cast through a plain function-pointer type to reach the SetThreadDescriptionFn
    // signature.
    return reinterpret_cast<platform::SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
}

platform::SetThreadDescriptionFn set_thread_description() {
    // The function-local static runs the lookup once, thread-safely. A null result is cached as
    // well, so later calls never search again.
    static const platform::SetThreadDescriptionFn fn = [] {
        platform::SetThreadDescriptionFn found = lookup_in(L"Kernel32.dll");
        return found != nullptr ? found : lookup_in(L"KernelBase.dll");
    }();
    return fn;
}

} // namespace

void set_thread_name(const std::string& name) {
    platform::SetThreadDescriptionFn fn = set_thread_description();
    if (fn == nullptr) {
        return;
    }
    // Passing -1 as the length makes the count include the terminating null, so `wide` ends in
    // L'\0'.
    const int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), length) == 0) {
        return;
    }
    fn(GetCurrentThread(), wide.data());
}

} // namespace portix
