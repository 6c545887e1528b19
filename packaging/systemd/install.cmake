# SPDX-License-Identifier: GPL-3.0-or-later
# The install step of the user units, run by `cmake --install` and CPack
# with the prefix of that install, given vorlix_units_source (this folder),
# vorlix_bindir (the programs' folder, from the prefix) and
# VORLIX_SYNC_MINUTES (the sync service's time).
#
# A service runs vorlix-admin by its installed path, since the user
# manager looks for a bare name in the system's folders only. The units go
# where the user manager looks: lib/systemd/user of a system prefix, and
# for any other prefix the data home of the user who installs, where
# systemd keeps "units of packages installed in the home directory"
# (~/.local/share/systemd/user, which is share/systemd/user of the prefix
# ~/.local); the user's own units and edits, in ~/.config/systemd/user,
# stay as they are.
block(PROPAGATE CMAKE_INSTALL_MANIFEST_FILES)
cmake_path(ABSOLUTE_PATH vorlix_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
  OUTPUT_VARIABLE admin)
string(APPEND admin "/vorlix-admin")

cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
if(prefix STREQUAL "/usr/" OR prefix STREQUAL "/usr/local/")
  set(units_dir "${prefix}lib/systemd/user")
elseif(IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
  set(units_dir "$ENV{XDG_DATA_HOME}/systemd/user")
elseif(IS_ABSOLUTE "$ENV{HOME}")
  set(units_dir "$ENV{HOME}/.local/share/systemd/user")
else()
  message(FATAL_ERROR "The user units of the prefix ${CMAKE_INSTALL_PREFIX} go to the data home "
    "of the user, but neither XDG_DATA_HOME nor HOME is an absolute path")
endif()

# The path as the first word of a command line: systemd reads "%" as a
# specifier and ends the word at a blank or a quote unless it is quoted,
# and a line at a line break.
if(admin MATCHES "[\r\n]")
  message(FATAL_ERROR "A service cannot name a program under a line break: ${admin}")
endif()
string(REPLACE "%" "%%" VORLIX_ADMIN "${admin}")
if(NOT VORLIX_ADMIN MATCHES "^[A-Za-z0-9/._+%$-]+$")
  string(REPLACE "\\" "\\\\" VORLIX_ADMIN "${VORLIX_ADMIN}")
  string(REPLACE "\"" "\\\"" VORLIX_ADMIN "${VORLIX_ADMIN}")
  set(VORLIX_ADMIN "\"${VORLIX_ADMIN}\"")
endif()

# The services are written in place, counted in the install manifest as
# file(INSTALL) counts the timer.
foreach(service vorlix-sync@.service vorlix-remind@.service)
  message(STATUS "Installing: $ENV{DESTDIR}${units_dir}/${service}")
  configure_file("${vorlix_units_source}/${service}.in" "$ENV{DESTDIR}${units_dir}/${service}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${units_dir}/${service}")
endforeach()
file(INSTALL DESTINATION "${units_dir}" TYPE FILE FILES "${vorlix_units_source}/vorlix-sync@.timer")
endblock()
