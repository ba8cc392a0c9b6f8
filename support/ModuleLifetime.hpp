#pragma once

#include <windows.h>

#include <memory>

namespace Norv {

class ReferenceCounter;

// The module lifetime of the driver DLL this library is linked into: one
// counter per loaded module, made at process attach and kept until the
// process ends (the drivers never offer to unload, so nothing may outlive
// their code). Test programs, which have no DllMain of ours, call the attach
// hook themselves.
void module_process_attach(HINSTANCE instance);

// Every live COM object of the module counts once. An unbalanced unlock
// leaves the count at zero.
void module_lock();
void module_unlock();

// For the class factories, which hold the counter weakly.
std::weak_ptr<ReferenceCounter> module_counter();
HINSTANCE module_instance();

} // namespace Norv
