// The scan-file fuzz target, compiled into the ordinary suite to replay its corpus.
#define LLVMFuzzerInitialize ScanFileFuzzerInitialize
#define LLVMFuzzerTestOneInput ScanFileFuzzerRun
#include "fuzz/scan_file_fuzzer.cpp"
