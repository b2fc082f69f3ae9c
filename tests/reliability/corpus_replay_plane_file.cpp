// The plane-file fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize PlaneFileFuzzerInitialize
#define LLVMFuzzerTestOneInput PlaneFileFuzzerRun
#include "fuzz/plane_file_fuzzer.cpp"
