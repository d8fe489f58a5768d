# The user's data folder the desktop files go to: SORVEL_DESKTOP_DATA_HOME, else XDG_DATA_HOME,
# else ~/.local/share.
if(DEFINED ENV{SORVEL_DESKTOP_DATA_HOME})
  set(data_home "$ENV{SORVEL_DESKTOP_DATA_HOME}")
elseif(DEFINED ENV{XDG_DATA_HOME} AND IS_ABSOLUTE "$ENV{XDG_DATA_HOME}")
  set(data_home "$ENV{XDG_DATA_HOME}")
else()
  set(data_home "$ENV{HOME}/.local/share")
endif()
