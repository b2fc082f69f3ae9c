#ifndef GYRACAL_MULTIFILE_START_MATRIX_FILE_H
#define GYRACAL_MULTIFILE_START_MATRIX_FILE_H

#include <string>

#include "gyracal/run_common.h"

namespace gyracal {

// Reads a 4×4 matrix file the way the basic run reads its current-matrix file ("<n>-Trova.txt"):
// up to 16 numbers, row-major, each scanned in single precision, so that a matrix stored by a host
// means the same to both runs. From the first number that does not parse on, the elements keep
// the identity's. False when the file cannot be opened (the matrix is then untouched).
// `numbersRead` receives how many parsed.
bool ReadMatrixFile(const std::string& path, Matrix4& matrix, int& numbersRead);

}  // namespace gyracal

#endif
