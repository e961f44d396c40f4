# The Debian package, built from a configured build directory with
# `cpack -G DEB`. Name, version and summary come from project().
set(QEB_PACKAGE_MAINTAINER "qeb maintainers <maintainers@qeb.example>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${QEB_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  # A ZIP of one folder: the static qeb.exe, needing no DLL beside it, the
  # example configuration and the README (`cpack -G ZIP`).
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "windows-x86_64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The folder and the ZIP carry the name the README gives the folder.
  set(CPACK_PACKAGE_FILE_NAME "${QEB_ZIP_FOLDER}")
endif()

set(CPACK_DEBIAN_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qeb_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QEB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The summary line comes from project(); this is the long description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qeb encrypts files into containers, decrypts them back and lists what a
container holds without its key. Each block runs through a cascade of up
to three block ciphers (FEAL-N, DES, IDEA) in ECB or CBC chaining; a key
check value in every header refuses a wrong key before anything is
written.")
# The libraries the program links against, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
