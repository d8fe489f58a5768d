# Helpers every module, test and benchmark uses, so flags stay in one place.

set(SORVEL_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/src")

add_library(sorvel_flags INTERFACE)
# Debug builds keep line tables (-g1): enough for a crash's backtrace and a sanitizer's report, at a
# fraction of full debug information's compile, link and disk cost.
# Unity batches include .cpp files, which GCC's subobject-linkage check takes for headers: a
# coroutine frame holding a type of the file's anonymous namespace is fine inside its own unit.
target_compile_options(sorvel_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers
  $<$<CXX_COMPILER_ID:GNU>:-fcoroutines -Wno-subobject-linkage> $<$<CONFIG:Debug>:-g1>)
target_include_directories(sorvel_flags INTERFACE "${SORVEL_SOURCE_ROOT}")
# GCC collects its heap's garbage each time the heap grows past 128 MB, its cap, and our units
# (batches over Qt, QCoro and std::variant templates) grow to one or two gigabytes: it spent a tenth
# of their compiling collecting. A higher threshold, up to half a core's share of the memory, cuts
# most of that; the objects are the same.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  cmake_host_system_information(RESULT sorvel_memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
  cmake_host_system_information(RESULT sorvel_cores QUERY NUMBER_OF_LOGICAL_CORES)
  math(EXPR sorvel_gc_heap_kb "${sorvel_memory_mb} * 1024 / ${sorvel_cores} / 2")
  if(sorvel_gc_heap_kb GREATER 1048576)
    set(sorvel_gc_heap_kb 1048576)
  endif()
  if(sorvel_gc_heap_kb GREATER 131072)
    target_compile_options(sorvel_flags INTERFACE "--param=ggc-min-heapsize=${sorvel_gc_heap_kb}")
  endif()
endif()
# The sanitizer build (make test-sanitize): AddressSanitizer and UndefinedBehaviorSanitizer on
# everything of ours, tests included.
option(SORVEL_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(SORVEL_SANITIZE)
  target_compile_options(sorvel_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(sorvel_flags INTERFACE -fsanitize=address,undefined)
endif()
# _REENTRANT for every unit, as libpulse's flags give it to some: the shared precompiled header
# is refused by any unit whose definitions differ from the ones it was built with.
target_compile_definitions(sorvel_flags INTERFACE
  QT_NO_KEYWORDS_FOR_SLOTS
  _REENTRANT
  SORVEL_APP_ID="${SORVEL_APP_ID}"
  $<$<BOOL:${SORVEL_TEST_SERVER}>:SORVEL_TEST_SERVER=1>)

set(SORVEL_PCH_HEADERS
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QFile> <QtCore/QHash>
  <QtCore/QList> <QtCore/QObject> <QtCore/QString> <QtCore/QVariant>
  <nlohmann/json.hpp> <functional> <memory> <optional> <string> <vector>)

# Units compile in batches: the Qt, QCoro, nlohmann and GoogleTest templates each unit instantiates
# are then compiled once a batch instead of once a file. The batch files are written here rather
# than by CMake's UNITY_BUILD, whose batches include sources by absolute path: ccache would then
# miss every batch in a clone in another folder.
# Modules (sorvel_module) batch 16: the application's own library spends a fifth less compiling
# so, as its units share the most templates; a module may set its own (UNITY_BATCH), as the
# meetings module does. Tests stay at 8, where 16 saved next to nothing.
set(SORVEL_UNITY_BATCH 8)
set(SORVEL_MODULE_UNITY_BATCH 16)
function(sorvel_unity name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(source_dir ${name} SOURCE_DIR)
  get_target_property(batch_size ${name} SORVEL_UNITY_BATCH)
  if(NOT batch_size)
    set(batch_size ${SORVEL_UNITY_BATCH})
  endif()
  set(unity_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity")
  set(batch "")
  set(count 0)
  # A second call (sorvel_module_sources) batches only what the first left and numbers on.
  get_target_property(index ${name} SORVEL_UNITY_NEXT)
  get_target_property(batched ${name} SORVEL_UNITY_SOURCES)
  if(NOT index)
    set(index 0)
    set(batched "")
  endif()
  set(batches "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    if(path IN_LIST batched)
      continue()
    endif()
    # A unit's own definitions would be lost in a batch; a unit marked to stay out (set before
    # this call) compiles alone.
    get_source_file_property(definitions "${path}" COMPILE_DEFINITIONS)
    get_source_file_property(alone "${path}" SKIP_UNITY_BUILD_INCLUSION)
    if(definitions OR alone)
      continue()
    endif()
    list(APPEND batched "${path}")
    file(RELATIVE_PATH relative "${unity_dir}" "${path}")
    string(APPEND batch "#include \"${relative}\"\n")
    set_source_files_properties("${path}" PROPERTIES HEADER_FILE_ONLY ON)
    math(EXPR count "${count} + 1")
    if(count EQUAL batch_size)
      sorvel_unity_moc_unit(${name} ${index} batch)
      file(CONFIGURE OUTPUT "${unity_dir}/unity_${index}.cxx" CONTENT "${batch}" @ONLY)
      list(APPEND batches "${unity_dir}/unity_${index}.cxx")
      math(EXPR index "${index} + 1")
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    sorvel_unity_moc_unit(${name} ${index} batch)
    file(CONFIGURE OUTPUT "${unity_dir}/unity_${index}.cxx" CONTENT "${batch}" @ONLY)
    list(APPEND batches "${unity_dir}/unity_${index}.cxx")
    math(EXPR index "${index} + 1")
  endif()
  set_target_properties(${name} PROPERTIES SORVEL_UNITY_NEXT ${index} SORVEL_UNITY_SOURCES "${batched}")
  target_sources(${name} PRIVATE ${batches})
endfunction()

# AUTOMOC compiles the moc output of the headers no source includes in a unit of its own
# (mocs_compilation.cpp), which reads those headers and Qt's again: in a target's first batch,
# which has read most of them already, it costs a fraction (the application library's alone took
# 27 s). An empty one costs nothing there either.
function(sorvel_unity_moc_unit name index batch_var)
  get_target_property(automoc ${name} AUTOMOC)
  if(NOT index EQUAL 0 OR NOT automoc)
    return()
  endif()
  get_target_property(binary_dir ${name} BINARY_DIR)
  set(moc_unit "${binary_dir}/${name}_autogen/mocs_compilation.cpp")
  set_source_files_properties("${moc_unit}" TARGET_DIRECTORY ${name} PROPERTIES HEADER_FILE_ONLY ON)
  file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}/${name}_unity" "${moc_unit}")
  set(${batch_var} "${${batch_var}}#include \"${relative}\"\n" PARENT_SCOPE)
endfunction()

# sorvel_module_sources(<name> ...): sources a module adds after sorvel_module (a family kept in a
# file of its own), batched like the module's own rather than compiled one by one.
function(sorvel_module_sources name)
  target_sources(${name} PRIVATE ${ARGN})
  sorvel_unity(${name})
endfunction()

# One precompiled header serves every module (and one every test, in tests/support): a header per
# target cost about 10 s of compiling each, and the set of headers is the same everywhere.
add_library(sorvel_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/PrecompiledHeader.cpp")
target_link_libraries(sorvel_pch PRIVATE sorvel_flags Qt6::Core)
target_precompile_headers(sorvel_pch PRIVATE ${SORVEL_PCH_HEADERS})

# AUTOMOC's mocs_compilation.cpp of a target whose moc output its sources include (most of ours)
# holds nothing, yet loading the shared header cost it over a second: it compiles without it (one
# that does hold moc output includes the headers it needs).
function(sorvel_moc_unit_without_pch name)
  get_target_property(binary_dir ${name} BINARY_DIR)
  set_source_files_properties("${binary_dir}/${name}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${name}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# sorvel_batched(<target> [PCH <target>]): a program or helper library that is not a module (the
# development server, the gallery, the tests' support) compiles as a module does: in batches, with
# the shared precompiled header (or PCH's, such as sorvel_test_pch).
function(sorvel_batched name)
  cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
  if(NOT ARG_PCH)
    set(ARG_PCH sorvel_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${ARG_PCH})
  sorvel_moc_unit_without_pch(${name})
  sorvel_unity(${name})
endfunction()

# Debug builds (the tests, the sanitizer's) link the modules as shared libraries: each of the
# hundred-odd test executables then carries its own code only, not a copy of the application's,
# which is what a test build's disk and link time went to (a sanitizer build's most of all). Other
# builds link them in statically.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(sorvel_shared_default ON)
else()
  set(sorvel_shared_default OFF)
endif()
option(SORVEL_SHARED_MODULES "Link the modules as shared libraries" ${sorvel_shared_default})
if(SORVEL_SHARED_MODULES)
  set(SORVEL_MODULE_TYPE SHARED)
  # An installed tree keeps them in libexec/sorvel/lib, which an update package carries with the
  # rest of libexec/sorvel; bin/, libexec/sorvel/ and the libraries themselves find them there.
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../libexec/sorvel/lib;$ORIGIN/lib;$ORIGIN")
  # Inline functions (the templates' instances most of all) stay out of the modules' symbol
  # tables, which the dynamic loader searched at every start of a test process: a process now
  # starts on three quarters of the processor time. Static variables of inline functions keep
  # one instance per process (GCC marks them unique), so shared() stays shared.
  string(APPEND CMAKE_CXX_FLAGS " -fvisibility-inlines-hidden")
else()
  set(SORVEL_MODULE_TYPE STATIC)
endif()

# sorvel_library(<name> <sources>...): a module's library, of the build's module type.
function(sorvel_library name)
  add_library(${name} ${SORVEL_MODULE_TYPE} ${ARGN})
  # No <name>_EXPORTS definition (nothing reads it): a unit compiles the same for either type, and
  # the compiler cache serves one from the other.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  if(SORVEL_SHARED_MODULES)
    # A symbol the module uses but none of its dependencies defines fails its link, as it would
    # have failed an executable's in a static build, rather than a test's run.
    target_link_options(${name} PRIVATE LINKER:-z,defs)
  endif()
endfunction()

# sorvel_install_program(<target> <destination>): an executable of the install tree. In a build of
# shared modules, the modules it loads are installed with it, into libexec/sorvel/lib.
function(sorvel_install_program target destination)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
  set_property(GLOBAL APPEND PROPERTY SORVEL_INSTALLED_PROGRAMS ${target})
endfunction()

# The shared libraries of ours that a target links, directly or through others, added to <out>.
function(sorvel_linked_modules target out)
  set(found "${${out}}")
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(through ${target} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS direct through)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" link "${link}")
    if(NOT TARGET "${link}" OR "${link}" IN_LIST found)
      continue()
    endif()
    get_target_property(imported ${link} IMPORTED)
    get_target_property(type ${link} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND found ${link})
    endif()
    sorvel_linked_modules(${link} found)
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(sorvel_install_modules)
  get_property(programs GLOBAL PROPERTY SORVEL_INSTALLED_PROGRAMS)
  set(modules "")
  foreach(program IN LISTS programs)
    sorvel_linked_modules(${program} modules)
  endforeach()
  if(modules)
    install(TARGETS ${modules} LIBRARY DESTINATION libexec/sorvel/lib)
  endif()
endfunction()
if(SORVEL_SHARED_MODULES)
  # Once every target exists.
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL sorvel_install_modules)
endif()

# sorvel_qml_module(<backing> URI <uri> ...): qt_add_qml_module with the same arguments, whose plugin
# stays a static library when the backing library is shared, so executables import it as they do
# in a static build (Q_IMPORT_QML_PLUGIN) and link it by the same name.
function(sorvel_qml_module target)
  cmake_parse_arguments(ARG "" "URI" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" class "${ARG_URI}")
    qt_add_plugin(${target}plugin STATIC PLUGIN_TYPE qml_plugin CLASS_NAME ${class}Plugin)
  endif()
  qt_add_qml_module(${target} ${ARGN})
  # The plugin's two generated units read little beyond Qt Core's headers, which the shared header
  # holds: with it each compiles in half the time (a second or two of each of twenty).
  foreach(generated IN ITEMS ${target}plugin ${target}plugin_init)
    if(TARGET ${generated})
      target_precompile_headers(${generated} REUSE_FROM sorvel_pch)
      sorvel_moc_unit_without_pch(${generated})
    endif()
  endforeach()
endfunction()

# sorvel_module(<name> SOURCES ... [DEPS ...] [UNITY_BATCH <files a batch>])
function(sorvel_module name)
  cmake_parse_arguments(ARG "" "UNITY_BATCH" "SOURCES;DEPS" ${ARGN})
  sorvel_library(${name} ${ARG_SOURCES})
  if(NOT ARG_UNITY_BATCH)
    set(ARG_UNITY_BATCH ${SORVEL_MODULE_UNITY_BATCH})
  endif()
  set_target_properties(${name} PROPERTIES SORVEL_UNITY_BATCH ${ARG_UNITY_BATCH})
  set(deps "")
  foreach(dep IN LISTS ARG_DEPS)
    if(SORVEL_SHARED_MODULES AND dep MATCHES "plugin$")
      # A static QML plugin goes into the executables that link the module, never into a shared
      # module too: two copies of its meta-object would be two definitions of one symbol.
      target_link_libraries(${name} INTERFACE "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${dep}>")
    else()
      list(APPEND deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC sorvel_flags ${deps})
  target_precompile_headers(${name} REUSE_FROM sorvel_pch)
  sorvel_moc_unit_without_pch(${name})
  sorvel_unity(${name})
endfunction()

# sorvel_test(<name> SOURCES ... [DEPS ...] [DESKTOP_SCREEN]): one
# GoogleTest executable, discovered by CTest. The offscreen platform's screen is 800×600, narrower
# than the main window's least width; DESKTOP_SCREEN gives the executable a 1920×1200 one
# (tests/support/DesktopScreen.json). Its long and many-core tests are in tests/TestCosts.txt
# (sorvel_test_costs).
function(sorvel_test name)
  cmake_parse_arguments(ARG "DESKTOP_SCREEN" "SCREEN" "SOURCES;DEPS;PROPERTIES;COSTS" ${ARGN})
  if(ARG_COSTS)
    message(FATAL_ERROR "sorvel_test(${name}): a test's cost goes into tests/TestCosts.txt, not COSTS")
  endif()
  set(platform "offscreen")
  if(ARG_DESKTOP_SCREEN)
    set(ARG_SCREEN "${CMAKE_SOURCE_DIR}/tests/support/DesktopScreen.json")
  endif()
  if(ARG_SCREEN)
    set(platform "offscreen:configfile=${ARG_SCREEN}")
  endif()
  # The executable knows its own screen (tests/support/TestMain.cpp), so it runs whole outside
  # CTest as it runs there, and a case it starts in a process of its own gets the same.
  set(platform_source "${CMAKE_CURRENT_BINARY_DIR}/${name}_platform.cpp")
  file(GENERATE OUTPUT "${platform_source}"
    CONTENT "extern const char* const sorvelTestPlatform;\nconst char* const sorvelTestPlatform = \"${platform}\";\n")
  add_executable(${name} ${ARG_SOURCES} "${platform_source}")
  set_source_files_properties("${platform_source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE sorvel_test_support ${ARG_DEPS})
  target_precompile_headers(${name} REUSE_FROM sorvel_test_pch)
  # Most test executables declare no Qt meta-object of their own: they get no moc step at all (the
  # files moc would read are the ones AUTOMOC reads, a source and the header of its name).
  set(needs_moc FALSE)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    get_filename_component(directory "${path}" DIRECTORY)
    get_filename_component(stem "${path}" NAME_WE)
    foreach(file IN ITEMS "${path}" "${directory}/${stem}.h")
      if(EXISTS "${file}" AND NOT needs_moc)
        file(STRINGS "${file}" declarations REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
        if(declarations)
          set(needs_moc TRUE)
        endif()
      endif()
    endforeach()
  endforeach()
  if(needs_moc)
    sorvel_moc_unit_without_pch(${name})
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
  endif()
  sorvel_unity(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One variable only: the discovery passes properties on as a flat list of names and values,
    # so a second variable would take the place of the next property's name (RUN_SERIAL and the
    # like would be lost).
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}" ${ARG_PROPERTIES})
  sorvel_test_costs(${name})
endfunction()

# sorvel_test_costs(<executable>): the executable's rows of tests/TestCosts.txt, the one table of
# what the long and the many-core tests cost: COST (seconds) has ctest start the costliest first,
# which a fresh build folder (CI's) would otherwise not know, PROCESSORS has a test take as many of
# ctest's -j as the cores it uses (two slots a core: scripts/test-jobs), up to half of it, and a
# test longer than 100 s gets three times its length. Runs after the executable's discovery,
# which defines its tests; a name that no longer exists is passed over.
function(sorvel_test_costs name)
  sorvel_test_cost_rows(${name} rows)
  # ctest reads the file as it starts, where SORVEL_TEST_SLOTS (make test's -j) is known: a test
  # takes at most half of it. On two cores (-j 4) a test of two cores or more took all four slots,
  # waited while single-slot tests kept refilling them, and the window tests then ran one at a
  # time for the run's last ten minutes, the processors 40-55 % busy, most of them waiting on
  # real time.
  set(lines [=[
set(sorvel_most_slots 1000000)
if("$ENV{SORVEL_TEST_SLOTS}" MATCHES "^[0-9]+$")
  math(EXPR sorvel_most_slots "$ENV{SORVEL_TEST_SLOTS} / 2")
  if(sorvel_most_slots LESS 1)
    set(sorvel_most_slots 1)
  endif()
endif()
macro(sorvel_test_cost test seconds slots)
  set(sorvel_slots ${slots})
  if(sorvel_slots GREATER sorvel_most_slots)
    set(sorvel_slots ${sorvel_most_slots})
  endif()
  set_tests_properties("${test}" PROPERTIES COST ${seconds} PROCESSORS ${sorvel_slots} ${ARGN})
endmacro()
]=])
  set(any FALSE)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^([0-9]+)[|]([0-9]+)[|](.*)$" row "${row}")
    set(seconds ${CMAKE_MATCH_1})
    set(slots ${CMAKE_MATCH_2})
    set(test "${CMAKE_MATCH_3}")
    # make test's 300 s time-out is a quiet machine's hundred-second test slowed threefold; a
    # longer test gets the same patience.
    math(EXPR patience "${seconds} * 3")
    set(timeout "")
    if(patience GREATER 300)
      set(timeout " TIMEOUT ${patience}")
    endif()
    string(APPEND lines "sorvel_test_cost([==[${test}]==] ${seconds} ${slots}${timeout})\n")
    set(any TRUE)
  endforeach()
  if(any)
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${lines}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
  endif()
endfunction()

# sorvel_test_cost_rows(<executable> <out>): the table's rows of one executable, each
# "<seconds>|<slots>|<test>", a slot being half a core. The table is read once and checked as it
# is read.
function(sorvel_test_cost_rows name out)
  get_property(read GLOBAL PROPERTY SORVEL_TEST_COSTS_READ)
  if(NOT read)
    set(table "${CMAKE_SOURCE_DIR}/tests/TestCosts.txt")
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
    file(STRINGS "${table}" lines REGEX "^[^#]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^([A-Za-z0-9_]+)\t([0-9]+)\t([0-9]+)[.]([0-9])\t([^\t]+)$")
        message(FATAL_ERROR "tests/TestCosts.txt: '${line}' is not executable, seconds, cores (as 1.5) and test, a tab apart")
      endif()
      math(EXPR slots "(20 * ${CMAKE_MATCH_3} + 2 * ${CMAKE_MATCH_4} + 5) / 10")
      if(slots LESS 1)
        set(slots 1)
      endif()
      set_property(GLOBAL APPEND PROPERTY "SORVEL_TEST_COSTS_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}|${slots}|${CMAKE_MATCH_5}")
    endforeach()
    set_property(GLOBAL PROPERTY SORVEL_TEST_COSTS_READ TRUE)
  endif()
  get_property(rows GLOBAL PROPERTY "SORVEL_TEST_COSTS_${name}")
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

# sorvel_quick_test(<name> QML_DIR <dir> [MAIN <file>] [SOURCES ...] [DEPS ...]): the
# Qt Quick Test runner over the tst_*.qml files of a folder, with the design system's QML modules,
# under the offscreen platform. MAIN replaces the shared runner, for tests that need more modules or
# set-up (a world of their own, built from SOURCES). Its cost, if long, is in
# tests/TestCosts.txt as sorvel_test's are.
function(sorvel_quick_test name)
  cmake_parse_arguments(ARG "" "QML_DIR;MAIN" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN "${CMAKE_SOURCE_DIR}/tests/support/QuickTestMain.cpp")
  endif()
  add_executable(${name} "${ARG_MAIN}" ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_link_libraries(${name} PRIVATE sorvel_flags
    SorvelProtoDesign SorvelProtoDesignplugin SorvelDesignSystem SorvelDesignSystemplugin
    Qt6::QuickTest Qt6::QuickControls2 Qt6::Widgets ${ARG_DEPS})
  # Every runner reads Qt's QML and Quick Test headers: one precompiled header holds them for all.
  if(NOT TARGET sorvel_quick_test_pch)
    add_library(sorvel_quick_test_pch STATIC "${CMAKE_SOURCE_DIR}/cmake/PrecompiledHeader.cpp")
    target_link_libraries(sorvel_quick_test_pch PRIVATE sorvel_flags Qt6::QuickTest Qt6::QuickControls2 Qt6::Widgets)
    target_precompile_headers(sorvel_quick_test_pch PRIVATE ${SORVEL_PCH_HEADERS}
      <QtQml/QQmlContext> <QtQml/QQmlEngine> <QtQml/qqmlextensionplugin.h> <QtQuickTest/quicktest.h>)
  endif()
  sorvel_batched(${name} PCH sorvel_quick_test_pch)
  target_compile_definitions(${name} PRIVATE QUICK_TEST_NAME="${name}")
  add_test(NAME ${name} COMMAND ${name} -input "${ARG_QML_DIR}")
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SORVEL_BUILD_DIR=${CMAKE_BINARY_DIR}")
  sorvel_test_cost_rows(${name} rows)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^([0-9]+)[|]([0-9]+)[|]" row "${row}")
    set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1} PROCESSORS ${CMAKE_MATCH_2})
  endforeach()
endfunction()

# QML modules of a Debug build (tests, sanitizer, fuzzing) are compiled when they load, as
# qmlcachegen's byte code would be: its C++ files took a fifth of a cold test build's processor time.
# Other builds keep qmlcachegen, which also turns bindings into C++. Every sorvel_qml_module call
# passes ${SORVEL_QML_CACHEGEN}.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(SORVEL_QML_CACHEGEN NO_CACHEGEN)
else()
  set(SORVEL_QML_CACHEGEN "")
endif()
