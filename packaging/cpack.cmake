# The Debian package, made by `cpack -G DEB` in the build folder (see
# scripts/package). Everything that `cmake --install` lays out goes in,
# under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QZV maintainers <maintainers@qzv.example>")
set(CPACK_PACKAGE_VENDOR "QZV maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser for the Kestra 1990 diskette press kit")
set(CPACK_PACKAGE_DESCRIPTION
"QZV is a DOS-era diskette press kit rebuilt for today's terminals: one
full-screen 80x25 text program, driven by single keystrokes, that browses
a catalogue of 65 press releases about fishing products on five pages and
shows them on the screen a page at a time, prints them, or copies them to
drive B: or C:.
.
Every action runs a DOS-style command line through a small command
interpreter, doscmd, which this package provides together with an archive
extractor over Info-ZIP unzip (pkunzip) and a slide viewer that draws
TIFF pictures in the terminal (slide). A demo kit is included; qzv-demo
starts the browser on a fresh copy of it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QZV_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QZV maintainers <maintainers@qzv.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link, found by dpkg-shlibdeps, and the tools
# the stand-ins run: unzip always, lp for printing; the PDF printer of
# qzv-demo's private queue (for a machine with no printer) and of qzv-web's
# session queues needs the scheduler, groff and ghostscript.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client, cups-daemon, groff-base, ghostscript")
# qzv-web's sandbox and a proxy in front of it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bubblewrap, nginx")
# postinst makes the user qzv-web runs sessions as when started as root.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
