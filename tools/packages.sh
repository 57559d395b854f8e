# The Debian packages that the build and the tests need, sourced by run.sh and test.sh.
build_packages=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev)
test_packages=("${build_packages[@]}")
# The fault suite (useradd, setpriv) and the fuzz targets (clang with libFuzzer).
test_packages+=(passwd util-linux clang libclang-rt-14-dev)
