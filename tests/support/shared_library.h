#ifndef GYRACAL_TESTS_SUPPORT_SHARED_LIBRARY_H
#define GYRACAL_TESTS_SUPPORT_SHARED_LIBRARY_H

#include <string>

namespace gyracal::testing {

// The library as a host loads it at run time (dlopen; LoadLibrary on Windows), to look its exported
// functions up by name.
class SharedLibrary {
public:
    // Windows finds the DLL by its name, beside the program; elsewhere `path` is opened.
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    // Why it could not be loaded.
    const std::string& Error() const { return error_; }
    // The exported function `name`, null when there is none.
    void* Symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace gyracal::testing

#endif
