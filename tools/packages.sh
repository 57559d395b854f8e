# The Debian packages that the build and the tests need, sourced by run.sh and test.sh.
build_packages=(g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev)
test_packages=("${build_packages[@]}")
# What tools/screenshot.sh needs beyond the build: a virtual display and a way to photograph it.
screenshot_packages=(xvfb xauth imagemagick xdotool fonts-dejavu-core)
# The window needs a font, on a display and on the offscreen platform of the widget tests.
build_packages+=(fonts-dejavu-core)
test_packages+=(fonts-dejavu-core)
# The whole-window test runs the program on a virtual display, with and
# without a window manager, types into it and photographs it.
test_packages+=(xvfb xauth xdotool openbox x11-utils imagemagick)
# The package test stages the install, builds the .deb and validates the desktop files.
test_packages+=(dpkg-dev file desktop-file-utils appstream)
# It renders the batch driver's manual page and looks it up as man would.
test_packages+=(man-db groff-base)
# The fault suite (useradd, setpriv) and the fuzz targets (clang with libFuzzer).
test_packages+=(passwd util-linux clang libclang-rt-14-dev)
# The diff test applies the driver's diff with patch.
test_packages+=(patch)
# What bench/compare.sh needs: the peers it measures, the timer and the corpus generator.
bench_packages=(sed sd rpl ripgrep time python3 python3.11-doc)
# The Windows builds (tools/windows.sh): the mingw-w64 compilers of the posix
# thread model, wine of both word sizes to run the tests (wine32 needs the
# i386 architecture), nsis for the installers and GoogleTest's sources.
windows_packages=(cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine32 wine64 nsis googletest)
# groff renders the driver's manual page as the plain-text manual of the Windows packages.
windows_packages+=(groff-base)
# The Win32 window's test runs it under wine on a virtual display with a window
# manager and photographs it; the installer's test lists the zip.
windows_packages+=(xvfb xauth xdotool openbox x11-utils imagemagick unzip)
# Wine's own fonts, for the window's designed font MS Sans Serif as Windows
# has it (without them wine draws it in DejaVu Sans); only the tests use them.
windows_packages+=(fonts-wine)
