// The basic-run fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize BasicRunFuzzerInitialize
#define LLVMFuzzerTestOneInput BasicRunFuzzerRun
#include "fuzz/basic_run_fuzzer.cpp"
