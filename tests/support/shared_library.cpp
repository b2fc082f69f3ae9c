/*
 * Wraps the system's loader in an object that owns the module handle: construction loads,
 * destruction unloads, and lookups go through the handle in between. A failed load throws nothing;
 * it leaves the handle null and the reason in error_, and Symbol then returns null. Pointers from
 * Symbol must not be used after the object is gone.
 */
#include "support/shared_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <filesystem>

namespace gyracal::testing {

#ifdef _WIN32

SharedLibrary::SharedLibrary(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    handle_ = reinterpret_cast<void*>(::LoadLibraryA(name.c_str()));
    if (handle_ == nullptr) error_ = "LoadLibraryA(" + name + ") failed with error " + std::to_string(::GetLastError());
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::Symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

SharedLibrary::SharedLibrary(const std::string& path) {
    // RTLD_NOW resolves undefined functions here, so a missing dependency fails the load instead
    // of a later call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = ::dlerror();
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

void* SharedLibrary::Symbol(const char* name) const { return handle_ == nullptr ? nullptr : ::dlsym(handle_, name); }

#endif

}  // namespace gyracal::testing
