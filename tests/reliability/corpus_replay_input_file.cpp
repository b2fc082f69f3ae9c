// The input-file fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize InputFileFuzzerInitialize
#define LLVMFuzzerTestOneInput InputFileFuzzerRun
#include "fuzz/input_file_fuzzer.cpp"
