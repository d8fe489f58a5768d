# Initial cache of the libFuzzer build: cmake -S . -B build/fuzz -G Ninja -C fuzz/libfuzzer.cmake
# Clang instruments every module for coverage with ASan and UBSan, any undefined behaviour
# aborting; the tests' folders are configured only so that fuzz/ is, and only `fuzzers` is built.
set(CMAKE_C_COMPILER clang CACHE STRING "")
set(CMAKE_CXX_COMPILER clang++ CACHE STRING "")
set(CMAKE_BUILD_TYPE Debug CACHE STRING "")
# Clang 14 cannot assemble coroutines under -fsanitize=function ("Cannot represent a difference
# across sections"); that one check of calls through mistyped function pointers is left out.
set(sorvel_fuzz_flags "-O1 -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS "${sorvel_fuzz_flags}" CACHE STRING "")
set(CMAKE_CXX_FLAGS "${sorvel_fuzz_flags}" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS "-fsanitize=address,undefined" CACHE STRING "")
set(SORVEL_BUILD_TESTS ON CACHE BOOL "")
# Clang puts the sanitizers' runtimes into executables only: a shared module would be left with
# their symbols undefined. The fuzz targets link a few parser libraries, statically.
set(SORVEL_SHARED_MODULES OFF CACHE BOOL "")
set(SORVEL_FUZZ_ENGINE libfuzzer CACHE STRING "")
