// The current-matrix fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize CurrentMatrixFuzzerInitialize
#define LLVMFuzzerTestOneInput CurrentMatrixFuzzerRun
#include "fuzz/current_matrix_fuzzer.cpp"
