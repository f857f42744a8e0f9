# The Debian package: `cpack -G DEB` in the build directory packs whatever the install rules put
# in place (programs, help, demo data, desktop entry, icon, manual pages). The libraries the
# programs link are found by dpkg-shlibdeps; the Qt plugins they load at run time are named here.
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvik")
# Whoever builds the package for a site names its maintainer; the changelog's entries are signed
# with the same address.
set(TARVIK_MAINTAINER "Tarvik developers <developers@tarvik.example.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT "${TARVIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Import tool for patient wait-list entries into a hospital host")
# The extended description as Debian shows it: lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tarvik loads a file of patient wait-list entries, lets clinic staff correct\n"
    "them in a grid and imports them one by one into a remote hospital host\n"
    "through its own RPC broker client.\n"
    "\n"
    "The package holds the desktop tool, tarvik-import for scripts and scheduled\n"
    "jobs, tarvik-rpc, tarvik-authproxy for single sign-on, and tarvik-host, a\n"
    "simulated host with demo data.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SQLite driver (tarvik-host's database) is a plugin that no program links. The SVG icon
# engine and the platform plugins come with libqt6svg6 and libqt6gui6, which are linked; libzip4
# reads workbooks.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libzip4")
include(CPack)
