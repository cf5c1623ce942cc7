// AddressSanitizer defaults of the libFuzzer targets (ASAN_OPTIONS still overrides them).
//
// Every allocation and free records its call stack for the report of a bad access; unwinding
// and storing 30 frames (the default) is a few percent of each run of an allocating target. Ten
// frames still name the product function that allocated or freed the memory and its callers,
// which is what a report is read for; what is found does not change, only how much is shown.
extern "C" const char* __asan_default_options() { return "malloc_context_size=10"; }
