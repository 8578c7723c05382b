# The Debian package marlix-studio_VERSION_ARCH.deb of what `cmake --install` installs, made
# with `cpack -G DEB` in a Release build (scripts/package). Its dependencies are found by
# dpkg-shlibdeps from the libraries the programs link, so they follow whatever Qt and FFTW the
# build used.
set(CPACK_PACKAGE_NAME marlix-studio)
set(CPACK_PACKAGE_VENDOR "Marlix Studio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "development environment for the Marlix DSP board")
# Lines of at most 76 characters: Debian shows each indented by one blank.
set(CPACK_PACKAGE_DESCRIPTION
    "Marlix Studio is the desktop program for the Marlix
digital-signal-processing board on a serial port: a console to the board's
monitor, a two-pass loader of hex object files, an oscilloscope, a spectrum
analyzer and a function generator that talk to the board's resident
programs, and a menu that starts the user's assembler, editor, linker and
simulator.

A board emulator is built in, so everything runs with no board attached. The
package also holds marlix-load, which downloads object files from scripts
and Makefiles, and marlix-board, which serves the emulated board on a
pseudo-terminal to any terminal program. An example session for the emulator
(a configuration and object files) is in /usr/share/marlix/examples.")
set(MARLIX_PACKAGE_MAINTAINER "Marlix Studio maintainers <maintainers@marlix.invalid>"
    CACHE STRING "The Maintainer field of the Debian package: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${MARLIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARLIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A board on another machine's serial port is reached through ser2net there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ser2net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
