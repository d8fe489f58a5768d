# Runs inside `cmake --install`: places the tree's desktop files into the user's data folder, the
# entry pointing at this prefix. file(INSTALL) honours DESTDIR and records each file for uninstall.
include("${CMAKE_CURRENT_LIST_DIR}/DesktopDataHome.cmake")
set(tree "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/sorvel/desktop")
set(work "${SORVEL_BUILD_DIR}/sorvel-desktop")
set(SORVEL_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${tree}/${SORVEL_APP_ID}.desktop" "${work}/${SORVEL_APP_ID}.desktop" @ONLY)
file(INSTALL "${work}/${SORVEL_APP_ID}.desktop" DESTINATION "${data_home}/applications")
file(INSTALL "${tree}/${SORVEL_APP_ID}.metainfo.xml" DESTINATION "${data_home}/metainfo")
file(INSTALL "${tree}/icons/" DESTINATION "${data_home}/icons/hicolor")
# Where this install went, for uninstall: it climbs only through the tree's and the icons' folders.
file(WRITE "${SORVEL_BUILD_DIR}/install_places.cmake"
  "set(tree [==[$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}]==])\nset(icons [==[$ENV{DESTDIR}${data_home}/icons/hicolor]==])\n"
  "set(data_home [==[${data_home}]==])\nset(destdir [==[$ENV{DESTDIR}]==])\n")

if("$ENV{DESTDIR}" STREQUAL "")
  include("${CMAKE_CURRENT_LIST_DIR}/DesktopCaches.cmake")
endif()
