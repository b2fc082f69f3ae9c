#ifndef GYRACAL_BASIC_MATRIX_FILE_READER_H
#define GYRACAL_BASIC_MATRIX_FILE_READER_H

// The one reader of matrix files: the basic run's current matrix and the public ReadMatrixFile both
// convert with ReadMatrixNumbers.

#include <cstdio>
#include <string>
#include <vector>

#include "gyracal/readers.h"

namespace gyracal {

constexpr int kMatrixFileNumbers = 16;

// Converts up to 16 numbers from an open file with fscanf "%f " (single precision; "%lf " for
// double), stopping at the first that does not convert: the later ones would fail at the same place.
// Returns how many converted; they go to values[0 .. count). `starts`, when given, receives the file
// offset (ftell) at which each attempt began: one more than the count when an attempt failed.
int ReadMatrixNumbers(std::FILE* file, MatrixPrecision precision, double* values, std::vector<long>* starts);

// Fills `matrix` (path, readability, values, count, stop and findings) from a reading of the file at
// `path` that converted values[0 .. count) from the offsets `starts` and ended at `end`.
void DescribeMatrixNumbers(const std::string& path, const double* values, int count, const std::vector<long>& starts,
                           long end, MatrixFile* matrix);

}  // namespace gyracal

#endif
