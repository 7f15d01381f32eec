# The plain build's configuration (sourced, with $root set), one for
# scripts/test's plain mode and scripts/run: the build directory either
# configures is the other's, and neither configures it anew (a compiler of
# its own on the command line would make CMake drop its cache and build it
# all again).
#
# Sets per_process (ORIN_TESTS_PER_PROCESS, by default 20), lld_flags,
# plain_build (ORIN_BUILD_DIR, by default build/) and plain_args (the
# arguments of its configure, after -S and -B; ORIN_OPTIMISATION, by
# default -O2, for the code under test).

# Starting a process costs more than most tests take (a quarter of a second
# when instrumented), so tests run in groups by default.
per_process=${ORIN_TESTS_PER_PROCESS:-20}
if ! [[ $per_process =~ ^[0-9]+$ ]]; then
  echo "${0##*/}: ORIN_TESTS_PER_PROCESS must be a number (0: a process per test)" >&2
  exit 2
fi
# Every build links with lld: the many test executables link several times
# faster than with the default linker.
lld_flags=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
# g++, optimising the code under test (-O2, whose warnings fail the build)
# but not the tests. ORIN_OPTIMISATION sets another level for the code
# under test: CI builds it with -O1, which compiles in about half the time
# (the benches' figures are those of -O2).
optimisation=${ORIN_OPTIMISATION:--O2}
if ! [[ $optimisation =~ ^-O[0-3sg]$ ]]; then
  echo "${0##*/}: ORIN_OPTIMISATION must be a compiler's -O flag (-O0 ... -O3, -Os, -Og)" >&2
  exit 2
fi
plain_build=${ORIN_BUILD_DIR:-$root/build}
plain_args=(-G Ninja -DORIN_WERROR=ON -DORIN_SANITIZE=none -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimisation"
  -DORIN_TEST_OPTIMISATION=-O0 -DCMAKE_C_COMPILER=gcc
  -DCMAKE_CXX_COMPILER=g++ "${lld_flags[@]}" -DORIN_TESTS_PER_PROCESS=$per_process)
