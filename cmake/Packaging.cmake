# cpack -G DEB: a Debian package of both programs, its dependencies worked out
# from the libraries the programs link against.
set(CPACK_PACKAGE_NAME quelvaro)
set(CPACK_PACKAGE_VENDOR "The Quelvaro developers")
set(CPACK_PACKAGE_CONTACT "The Quelvaro developers <developers@quelvaro.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "puts a heading row before every row of a table")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Quelvaro puts a heading row before every row of a block of text, so that every row of a\n"
       "salary table or a price list carries its own heading, ready to print as slips. It comes\n"
       "as a window program and as the command quelvaro-cli for files and pipelines.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUELVARO_HOMEPAGE_URL}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not a library, so not found by shlibdeps: the window's captions need a Chinese face.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk")
include(CPack)
