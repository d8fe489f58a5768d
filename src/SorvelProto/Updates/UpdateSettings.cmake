# The updater's build settings: where the feed lives and the key update packages are signed with.
# A release build passes its own public key; test and development builds (SORVEL_TEST_SERVER)
# fall back to the development key under tools/SorvelPackage/dev-key, which no release carries.
set(SORVEL_UPDATE_HOST "https://sorvel.ru" CACHE STRING "Built-in host of the update feed (https)")
set(SORVEL_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of update packages, 64 hex digits")
set(sorvel_update_key "${SORVEL_UPDATE_PUBLIC_KEY}")
if(sorvel_update_key STREQUAL "" AND SORVEL_TEST_SERVER)
  file(STRINGS "${CMAKE_SOURCE_DIR}/tools/SorvelPackage/dev-key/update-dev.pub" sorvel_update_key LIMIT_COUNT 1)
endif()
if(sorvel_update_key STREQUAL "")
  message(WARNING "SORVEL_UPDATE_PUBLIC_KEY is not set: this build verifies no update package, so it installs none")
elseif(NOT sorvel_update_key MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "SORVEL_UPDATE_PUBLIC_KEY must be 64 lower-case hex digits")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/UpdateBuildSettings.h.in"
  "${CMAKE_CURRENT_BINARY_DIR}/generated/UpdateBuildSettings.h" @ONLY)
