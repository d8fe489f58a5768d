# The desktop's caches of entries and icons under data_home, refreshed when their tools exist.
find_program(sorvel_icon_cache gtk-update-icon-cache)
if(sorvel_icon_cache AND EXISTS "${data_home}/icons/hicolor/index.theme")
  execute_process(COMMAND "${sorvel_icon_cache}" -q -t "${data_home}/icons/hicolor")
endif()
find_program(sorvel_desktop_database update-desktop-database)
if(sorvel_desktop_database AND IS_DIRECTORY "${data_home}/applications")
  execute_process(COMMAND "${sorvel_desktop_database}" -q "${data_home}/applications")
endif()
