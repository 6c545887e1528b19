# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder makes
# vorlix_VERSION_ARCH.deb for /usr, with its library dependencies worked
# out by dpkg-shlibdeps from the installed programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorlix to Do developers")
set(CPACK_PACKAGE_CONTACT "The Vorlix to Do developers <developers@vorlix.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal day planner with a ruled page per day")
set(CPACK_PACKAGE_DESCRIPTION "\
Vorlix to Do shows one day at a time as a ruled notebook page with a row
for every hour from 8 A.M. to 8 P.M. A right-click on a row, or Enter on
the row chosen with the arrow keys, opens a dialog for its note. It runs
in a window on the desktop and in a text terminal. Up to ten people share
one planner folder, each with a user ID and a password. The companion
tool vorlix-admin lists the users, checks the files, exports and
imports the notes as iCalendar files, syncs them both ways with a
CalDAV calendar and shows reminders of them as desktop notifications;
with the key of the notes in the desktop's keyring, the sync and the
reminders run by themselves as user services.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Every generator installs for /usr into its scratch root through DESTDIR,
# never with the scratch root as the prefix: that would pass for a user's
# own prefix and put the user units in the data home of whoever runs cpack.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt draws text in whatever font fontconfig finds; a screen reader needs the
# accessibility bus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, at-spi2-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
