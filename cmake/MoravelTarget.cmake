# Shared settings of the project's own targets: warnings, precompiled Qt headers, and the
# sources of a deliverable gathered from its folders.

set(MORAVEL_PCH_HEADERS
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QHash> <QtCore/QList> <QtCore/QMap>
  <QtCore/QObject> <QtCore/QSet> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant>
  <QtCore/QUrl> <QtCore/QUuid> <QtCore/QDebug>
  <algorithm> <atomic> <cmath> <functional> <memory> <mutex> <optional> <string> <vector>)

# Test executables also precompile the test framework and the widget headers most tests use.
set(MORAVEL_TEST_PCH_HEADERS ${MORAVEL_PCH_HEADERS}
  <gtest/gtest.h> <gmock/gmock.h> <QtWidgets/QApplication> <QtWidgets/QWidget>)

# Much of a compile here is spent on what the sources of a folder share: reading the
# precompiled Qt headers (over 100 MB each) and the project's headers, and generating the code
# of the inline functions and templates they all use. So the sources of a target are compiled
# in batches (unity builds): one compiler process does that once for a whole batch. Batches of
# sixteen cost about 30 % less processor time than batches of eight, and batches of 32 another
# 22 % less than sixteen for the tests and 15 % for the application's optimised code (measured
# on two neighbouring batches of each, merged); a batch of 32 needs up to 2.4 GB. A file that
# cannot share a batch with others (clashing names at file scope) is left out by setting the
# source property SKIP_UNITY_BUILD_INCLUSION.
option(MORAVEL_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(MORAVEL_UNITY_BATCH_SIZE 32)

# A batch of 32 needs up to about 2.4 GB of memory to compile (a sanitizer build more), so
# no more compiles run at once than the memory holds; on a machine of many cores and little
# memory the build would otherwise swap or be killed. Links are not limited by this.
cmake_host_system_information(RESULT MORAVEL_MEMORY_MB QUERY TOTAL_PHYSICAL_MEMORY)
set(MORAVEL_MEMORY_PER_COMPILE_MB 3072)
if(MORAVEL_SANITIZER)
  set(MORAVEL_MEMORY_PER_COMPILE_MB 4096)
endif()
math(EXPR MORAVEL_COMPILE_JOBS "${MORAVEL_MEMORY_MB} / ${MORAVEL_MEMORY_PER_COMPILE_MB}")
if(MORAVEL_COMPILE_JOBS LESS 1)
  set(MORAVEL_COMPILE_JOBS 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS moravel_compile=${MORAVEL_COMPILE_JOBS})
set(CMAKE_JOB_POOL_COMPILE moravel_compile)
include(${CMAKE_CURRENT_LIST_DIR}/UnityExcluded.cmake)

# A warning fails the build, in every configuration (tests, benchmarks, fuzz and sanitizer
# builds too), so that none lands unseen. MORAVEL_WERROR=OFF only for trying a new compiler.
option(MORAVEL_WERROR "Treat compiler warnings as errors" ON)

function(moravel_target_settings target)
  cmake_parse_arguments(arg "TEST;NO_PCH" "PCH_FROM" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(MORAVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC collects its garbage whenever its heap has grown by a third, from a few megabytes on; a
  # batch here peaks near 2 GB either way, so collecting only past 4 GB costs no more memory
  # than the pool above allows and saves 5 to 9 % of each compile.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=ggc-min-expand=1000 --param=ggc-min-heapsize=4194304)
  endif()
  # Making a precompiled header costs as much as six to ten compiles of it, so it pays only where
  # several compiles read it; a target of one source (the helper programs, the isolation objects)
  # reads its headers as text. NO_PCH leaves the precompiled header to the caller; PCH_FROM takes
  # the one of another target compiled with the same flags.
  get_target_property(compiled ${target} SOURCES)
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|cc|cxx)$")
  list(LENGTH compiled compiled_count)
  if(compiled_count LESS_EQUAL 1 OR arg_NO_PCH)
    set(pch_headers)
  elseif(arg_TEST)
    set(pch_headers ${MORAVEL_TEST_PCH_HEADERS})
  else()
    set(pch_headers ${MORAVEL_PCH_HEADERS})
  endif()
  if(arg_PCH_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_PCH_FROM})
  elseif(pch_headers)
    target_precompile_headers(${target} PRIVATE ${pch_headers})
  endif()
  if(arg_TEST)
    # Test code is mostly assertion macros and the templates they instantiate, whose code
    # generation is most of a test compile: unoptimised, a batch of tests compiles in two thirds
    # of the time. The code under test keeps the build type's optimisation in its library.
    if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
      target_compile_options(${target} PRIVATE -O0)
    endif()
    # A failed assertion names its file and line without debug information, which costs a fifth
    # of a test compile. Sanitizer builds keep the line tables, for their reports' stacks.
    if(NOT MORAVEL_FULL_DEBUG AND NOT MORAVEL_SANITIZER)
      target_compile_options(${target} PRIVATE -g0)
    endif()
  endif()
  if(MORAVEL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORAVEL_UNITY_BATCH_SIZE})
    # A batch includes its sources, so GCC takes each for a header and warns about every class
    # that holds or derives from a type in an anonymous namespace, which is where a source
    # file's own helpers and test fixtures belong.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    get_target_property(srcs ${target} SOURCES)
    foreach(src IN LISTS srcs)
      get_filename_component(absolute ${src} ABSOLUTE)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
      if(relative IN_LIST MORAVEL_UNITY_EXCLUDED)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()

# Gathers the C++ sources and Qt resource files under the given folders of the current
# source folder. New class files are picked up at the next build without editing CMake.
function(moravel_collect_sources out)
  set(patterns)
  foreach(dir IN LISTS ARGN)
    list(APPEND patterns
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
  endforeach()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${patterns})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A library may have no classes yet; the linker still needs one object file.
function(moravel_ensure_sources target)
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// ${target} has no sources of its own yet.\n")
    endif()
    target_sources(${target} PRIVATE ${stub})
  endif()
endfunction()

# Classes of the system's deliverables include each other by file name ("HVTaskQueue.h"),
# so every folder that holds a header is on the include path of the deliverable and of
# everything that links it.
function(moravel_public_header_dirs target)
  get_target_property(srcs ${target} SOURCES)
  set(dirs)
  foreach(src IN LISTS srcs)
    if(src MATCHES "\\.h$")
      get_filename_component(dir ${src} DIRECTORY)
      list(APPEND dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  target_include_directories(${target} PUBLIC ${dirs})
  # In an existing build, Ninja runs moc again only when a header it already knew changes, so a
  # new header with a Q_OBJECT class would stay without its moc code. When the set of headers
  # changed since the last configure, the stamp goes and moc looks at every header again.
  list(FILTER srcs INCLUDE REGEX "\\.h$")
  string(SHA1 digest "${srcs}")
  if(NOT digest STREQUAL "${MORAVEL_HEADER_SET_${target}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(MORAVEL_HEADER_SET_${target} ${digest} CACHE INTERNAL "")
  endif()
endfunction()

# A deliverable of the system: its sources are everything under the given folders.
# The kits and the application compile with the same flags, so the first kit's precompiled
# header serves the others (moravel_kit_pch_from); no code reads the export macro CMake would
# define for each shared library, which would make the flags differ.
function(moravel_deliverable target kind)
  moravel_collect_sources(srcs ${ARGN})
  add_library(${target} ${kind} ${srcs})
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  moravel_ensure_sources(${target})
  moravel_kit_pch_from(${target} pch_from)
  moravel_target_settings(${target} ${pch_from})
  moravel_public_header_dirs(${target})
endfunction()

# In out: PCH_FROM and the kit whose precompiled header the target takes, or nothing for the
# first, which makes it.
function(moravel_kit_pch_from target out)
  get_property(host GLOBAL PROPERTY MORAVEL_KIT_PCH_HOST)
  if(host)
    set(${out} PCH_FROM ${host} PARENT_SCOPE)
  else()
    set_property(GLOBAL PROPERTY MORAVEL_KIT_PCH_HOST ${target})
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The bundle of a deliverable: every file under resource_dir, compiled in under ":/<name>/",
# and an Info.plist with the bundle's name, identifier and the build's versions, and with
# COPYRIGHT its rights notice (NSHumanReadableCopyright, XML-escaped text).
set(MORAVEL_BUILD_NUMBER 1 CACHE STRING "Build number written as CFBundleVersion")
function(moravel_bundle target name identifier resource_dir)
  cmake_parse_arguments(PARSE_ARGV 4 BUNDLE "" "COPYRIGHT" "")
  set(BUNDLE_NAME ${name})
  set(BUNDLE_IDENTIFIER ${identifier})
  set(BUNDLE_EXTRA_KEYS "")
  if(BUNDLE_COPYRIGHT)
    set(BUNDLE_EXTRA_KEYS "\t<key>NSHumanReadableCopyright</key>\n\t<string>${BUNDLE_COPYRIGHT}</string>\n")
  endif()
  set(info ${CMAKE_CURRENT_BINARY_DIR}/${name}-Info.plist)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${info} @ONLY)
  set_source_files_properties(${info} PROPERTIES QT_RESOURCE_ALIAS Info.plist)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${resource_dir}/*)
  qt_add_resources(${target} ${name}Bundle PREFIX /${name} BASE ${resource_dir} FILES ${info} ${files})
endfunction()
