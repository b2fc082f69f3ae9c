// The multifile-run fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize MultifileRunFuzzerInitialize
#define LLVMFuzzerTestOneInput MultifileRunFuzzerRun
#include "fuzz/multifile_run_fuzzer.cpp"
