// The folders and programs of the checkout and of the build that tests, benchmarks and fuzz
// targets use. The build writes their values into one generated source file of each program
// (cmake/build_paths.cmake) and includes this header in every file of it; a program defines
// only the paths it uses.
#pragma once

extern const char vlk_path_VLK_SOURCE_DIR[];
extern const char vlk_path_VLK_TEST_DATA[];
extern const char vlk_path_VLK_BENCH_DATA[];
extern const char vlk_path_VLK_EXECUTABLE[];
extern const char vlk_path_VLK_SRMODULE_STANDIN[];
extern const char vlk_path_VLK_DEPTH_STANDIN[];

// The checkout, and its installation folder (data/).
#define VLK_SOURCE_DIR (::vlk_path_VLK_SOURCE_DIR)
#define VLK_BENCH_DATA (::vlk_path_VLK_BENCH_DATA)
// The fixtures of the test program's folder (tests/<subsystem>/data).
#define VLK_TEST_DATA (::vlk_path_VLK_TEST_DATA)
// The programs built beside the tests.
#define VLK_EXECUTABLE (::vlk_path_VLK_EXECUTABLE)
#define VLK_SRMODULE_STANDIN (::vlk_path_VLK_SRMODULE_STANDIN)
#define VLK_DEPTH_STANDIN (::vlk_path_VLK_DEPTH_STANDIN)
