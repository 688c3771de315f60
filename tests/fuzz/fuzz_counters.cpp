// Where the coverage counters of the program lie. Built without coverage of its
// own: the compiler's coverage pass declares these section bounds in every file it
// instruments, and a declaration of the same names there would make it rename its
// own (and then register no counters at all).
#include <cstdint>

extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

uint8_t *fuzz_counters_begin() { return __start___sancov_cntrs; }
uint8_t *fuzz_counters_end() { return __stop___sancov_cntrs; }
