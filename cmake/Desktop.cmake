# The install tree and the desktop's view of it: `cmake --install` lays out bin/, libexec/sorvel/ and
# share/sorvel/ under the prefix (by default ~/.local/opt/sorvel, the beta's ~/.local/opt/sorvel-beta),
# with the desktop files under share/sorvel/desktop/, then places the entry, the metainfo and the
# icons in the user's data folder (XDG_DATA_HOME, else ~/.local/share). The `uninstall` target
# removes exactly what the last install put down.
if(SORVEL_FLAVOUR STREQUAL "beta")
  set(SORVEL_DISPLAY_NAME "SORVEL Beta")
  set(sorvel_default_prefix "$ENV{HOME}/.local/opt/sorvel-beta")
else()
  set(SORVEL_DISPLAY_NAME "SORVEL")
  set(sorvel_default_prefix "$ENV{HOME}/.local/opt/sorvel")
endif()
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "${sorvel_default_prefix}" CACHE PATH "Install tree" FORCE)
endif()
string(TIMESTAMP sorvel_today "%Y-%m-%d" UTC)
set(SORVEL_RELEASE_DATE "${sorvel_today}" CACHE STRING "Release date the metainfo gives")

# The entry names the tree it is placed from: the prefix is filled in at install time.
set(SORVEL_PREFIX "@SORVEL_PREFIX@")
set(SORVEL_DESKTOP_DIR "${SORVEL_SHARE_DIR}/desktop")
configure_file("${CMAKE_SOURCE_DIR}/share/desktop/sorvel.desktop.in" "${SORVEL_DESKTOP_DIR}/${SORVEL_APP_ID}.desktop" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/share/desktop/sorvel.metainfo.xml.in"
  "${SORVEL_DESKTOP_DIR}/${SORVEL_APP_ID}.metainfo.xml" @ONLY)
unset(SORVEL_PREFIX)

install(FILES "${SORVEL_SHARE_DIR}/Info.json" DESTINATION share/sorvel)
install(DIRECTORY "${SORVEL_DESKTOP_DIR}" DESTINATION share/sorvel)
install(CODE "set(SORVEL_APP_ID \"${SORVEL_APP_ID}\")\nset(SORVEL_BUILD_DIR \"${CMAKE_BINARY_DIR}\")")
install(SCRIPT "${CMAKE_SOURCE_DIR}/cmake/DesktopInstall.cmake")

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -DPLACES=${CMAKE_BINARY_DIR}/install_places.cmake -P "${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake"
  COMMENT "Removing what the last install placed" VERBATIM)
