// Shared by the benchmark programs: nothing yet beyond Google Benchmark's own
// main, which each program gets from BENCHMARK_MAIN.
