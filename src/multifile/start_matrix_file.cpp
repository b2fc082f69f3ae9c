/*
 * Parses numbers into a local matrix that starts as the identity, so a short file keeps the
 * identity's remaining elements and a failed open leaves both outputs unchanged.
 */
#include "multifile/start_matrix_file.h"

#include <cstdio>

namespace gyracal {

bool ReadMatrixFile(const std::string& path, Matrix4& matrix, int& numbersRead) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    Matrix4 read = IdentityMatrix();
    numbersRead = 0;
    for (double& element : read) {
        float value = 0.0f;
        if (std::fscanf(file, "%f ", &value) != 1) break;
        element = static_cast<double>(value);
        ++numbersRead;
    }
    std::fclose(file);
    matrix = read;
    return true;
}

}  // namespace gyracal
