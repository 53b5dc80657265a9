# The Debian package: `cpack -G DEB` in the build folder makes corvo_<version>_amd64.deb from
# what `cmake --install` puts into /usr. Library dependencies are read off the binaries; the
# office, the fonts that keep layouts in place and the desktop opener are named here.
set(CPACK_PACKAGE_NAME corvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Quade)
set(CPACK_PACKAGE_CONTACT "corvo support <support@corvo.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quade PPT & PPTX Converter - presentations in bulk")
# One string: pieces given to set() would become a list, and its ";" would open each line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Converts whole folders of presentations at once: .pptx and .pptm decks become\n"
       "PowerPoint 97-2003 files (.ppt), .ppt decks become .pptx or .pptm. LibreOffice\n"
       "Impress, run headless, does the conversion; runs can be scripted or scheduled.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debug information stays in the build; the package carries stripped binaries.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://corvo.example.com)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plugin links the office's own libraries, which live in its program folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/lib/libreoffice/program)
# A desktop that already has the full office may keep it: the headless variant conflicts with it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libreoffice-impress-nogui | libreoffice-impress, fonts-crosextra-carlito, fonts-crosextra-caladea, fonts-liberation2, xdg-utils")
# The office processes run with this allocator when it is installed, and faster.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libjemalloc2)
include(CPack)
