#ifndef GYRACAL_TESTS_SUPPORT_TEST_SUPPORT_H
#define GYRACAL_TESTS_SUPPORT_TEST_SUPPORT_H

#include <string>

namespace gyracal::testing {

// A fresh directory under the system's temporary directory that becomes the working directory for
// the lifetime of the object; the previous working directory comes back and the directory is
// removed with everything in it afterwards. The library writes its per-run files into the working
// directory, so every test that runs a calibration stands in one of these.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // `name` inside the directory.
    std::string File(const std::string& name) const;

private:
    std::string path_;
    std::string previous_;
};

bool FileExists(const std::string& path);
// The whole file as text; empty when it cannot be read. On Windows the library's text files end
// their lines with CR LF; they read here with '\n' line ends, so one expectation serves both
// systems (the Windows suite checks the CR LF bytes themselves). Elsewhere: the bytes as they are.
std::string ReadFile(const std::string& path);
// The whole file, bytes as they are; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Creates a symbolic link `link` to `target`; false when this system's C++ library cannot make one
// (mingw-w64's cannot), so that a test of planted links is skipped there.
bool CreateSymlink(const std::string& target, const std::string& link);
// `path` written with '/' as the separator, in the form this system's programs print it: '\' on
// Windows.
std::string NativePath(std::string path);

}  // namespace gyracal::testing

#endif
