# The Debian packages that the build and the tests need, sourced by run.sh and test.sh.
build_packages=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev)
test_packages=("${build_packages[@]}")
bench_packages=(sed sd rpl time python3)
