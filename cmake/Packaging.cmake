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
# Not libraries, so not found by shlibdeps: the window's captions need a Chinese
# face, and in a Wayland session Qt looks for its Wayland plugin first. With the
# plugin, the window is a Wayland program of its own, drawn at the screen's
# scale, and its copies paste into GTK programs as UTF-8; without it, the
# window runs through XWayland, as on X11. A recommendation, as Debian's Qt
# programs have it: the window runs either way, and an X11 desktop needs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-uming | fonts-noto-cjk, qt6-wayland")
include(CPack)
