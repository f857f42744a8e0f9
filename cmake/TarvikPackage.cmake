# The Debian packages: `cpack -G DEB` in the build directory builds the programs and pages the
# packages hold (not the tests) and packs what the install rules put in place, one package per
# component: tarvik (the tool and its command-line programs) and tarvik-demo (the simulated host
# and its demo data). The libraries the programs link are found by dpkg-shlibdeps; the Qt
# plugins they load at run time are named here.
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarvik")
# Whoever builds the package for a site names its maintainer; the changelog's entries are signed
# with the same address.
set(TARVIK_MAINTAINER "Tarvik developers <developers@tarvik.example.org>" CACHE STRING
    "Maintainer of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT "${TARVIK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL tarvik demo)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TARVIK_PACKAGE_NAME tarvik)
set(CPACK_DEBIAN_DEMO_PACKAGE_NAME tarvik-demo)
set(CPACK_COMPONENT_TARVIK_DESCRIPTION
    "Import tool for patient wait-list entries into a hospital host\n"
    "Tarvik loads a file of patient wait-list entries, lets clinic staff correct\n"
    "them in a grid and imports them one by one into a remote hospital host\n"
    "through its own RPC broker client.\n"
    "\n"
    "The package holds the desktop tool, tarvik-import for scripts and scheduled\n"
    "jobs, tarvik-rpc for integrators, and tarvik-authproxy for single sign-on.")
set(CPACK_COMPONENT_DEMO_DESCRIPTION
    "Simulated hospital host with demo data for Tarvik\n"
    "tarvik-host serves the remote procedures the Tarvik import tool calls from\n"
    "demo data (invented users with published demo codes, divisions, clinics and\n"
    "patients), for trying the tool and for tests. It is not for a clinic's\n"
    "computers.")
# The SQLite driver (tarvik-host's database) is a plugin that no program links. The SVG icon
# engine and the platform plugins come with libqt6svg6 and libqt6gui6, and libzip4 (workbooks)
# with tarvik_importer, which are linked: the package's dependencies on them come from shlibdeps.
set(CPACK_DEBIAN_DEMO_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_TARVIK_PACKAGE_SECTION misc)
# tarvik-host's completion is a link to the tool's.
set(CPACK_DEBIAN_DEMO_PACKAGE_RECOMMENDS "tarvik (= ${PROJECT_VERSION})")
# Built before the install rules run, so that cpack alone packs a build folder it is given; the
# tests and benchmarks are not built for it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_INSTALL_COMMANDS "${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target package-files")
include(CPack)
