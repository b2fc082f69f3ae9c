#ifndef GYRACAL_TESTS_WINDOWS_FIDELITY_FIDELITY_LISTING_H
#define GYRACAL_TESTS_WINDOWS_FIDELITY_FIDELITY_LISTING_H

// What a run left behind, as text that is the same on both systems exactly when the run was: doubles
// as hexadecimal floating point formatted here (not by the C library, whose %a differs between
// glibc and msvcrt), files line by line without their line ends.

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace gyracal::fidelity {

// Every bit of `value`: [-]0x1.hhhhhhhhhhhhhp±e, subnormals as 0x0.…p-1022, and inf and nan.
std::string HexDouble(double value);

// Files are read with line ends aside: a carriage return before a line feed is dropped.

// Relative path ('/'-separated) → FNV-1a hash of the contents, for every file under `folder`.
std::map<std::string, std::uint64_t> HashFiles(const std::string& folder);

// Lists every file under `folder` in name order: the files in `inputs` unchanged since then by name,
// size and hash, every other one line by line ("| " before each line). `workingDirectory` in a line
// is shown as "<case folder>", and the elapsed time of a basic report as "<elapsed>": they are the
// only texts that differ between two runs anywhere.
void ListFiles(std::ostream& out, const std::string& folder, const std::map<std::string, std::uint64_t>& inputs,
               const std::string& workingDirectory);

}  // namespace gyracal::fidelity

#endif
