// ThreadSanitizer cannot see the reference count of std::exception_ptr: it is
// kept by libstdc++, which is not instrumented, so the release of a failure
// on one thread after another thread read it is reported as a race although
// the count orders them. Only that release is exempted.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:std::__exception_ptr::exception_ptr::_M_release\n";
}
#endif
