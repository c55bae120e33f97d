# Warnings, sanitizers and the helpers every component uses to declare its tests,
# benchmarks and fuzzers.

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  # Debug builds stay quick to run (-O1): the audio and solver tests do real work. A sanitizer build
  # is read through its reports' backtraces, whose frames (inlined ones too) need line tables and
  # function names only: the types and variables of full debug information cost a sixth of its
  # compile time. The build for a debugger is the Debug build without sanitizers.
  if(ONDREL_SANITIZE)
    set(debug_info -g1)
  else()
    set(debug_info -g)
  endif()
  foreach(flags CMAKE_CXX_FLAGS_DEBUG CMAKE_C_FLAGS_DEBUG)
    string(REGEX REPLACE "(^| )-O0( |$)" "\\1\\2" ${flags} "${${flags}}")
    string(REGEX REPLACE "(^| )-g( |$)" "\\1\\2" ${flags} "${${flags}}")
    set(${flags} "${${flags}} -O1 ${debug_info}")
  endforeach()
  # GCC's tracking of where each optimised variable lives costs about a third of a test build's
  # compile time, and only a debugger reads it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fno-var-tracking-assignments)
  endif()
endif()

add_compile_options(-Wall -Wextra -ffp-contract=off)

# LLVM's linker links the sanitized test programs in about a third of the processor time of GNU ld.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ONDREL_HAS_LLD)
if(ONDREL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(ONDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for soaking the app and the host (Debug, -O1). It cannot share a process with
# AddressSanitizer. Qt, JACK and Mesa are not instrumented: cmake/tsan.supp names the reports
# that lie wholly inside them (TSAN_OPTIONS=suppressions=...).
if(ONDREL_TSAN)
  if(ONDREL_SANITIZE OR ONDREL_FUZZ)
    message(FATAL_ERROR "ONDREL_TSAN cannot be combined with ONDREL_SANITIZE or ONDREL_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(ONDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ONDREL_FUZZ needs clang (CXX=clang++)")
  endif()
  # Clang 14 cannot emit the function-type check's prologue data for a coroutine's split parts
  # ("Cannot represent a difference across sections"), so that one check is left out.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Sources compiled with a precompiled header are cached only when ccache may take the header's
  # definitions and times as they are, and when the preprocessed text names the header it used.
  set(ccache_launcher ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ccache_launcher})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
  endif()
endif()

find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

if(ONDREL_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

if(ONDREL_BENCH)
  find_package(benchmark REQUIRED)
  # Benchmarks that drive the real programs share the tests' helpers, which speak GoogleTest.
  find_package(GTest REQUIRED)
endif()

# Precompiled headers: the heavy headers that hardly ever change (the standard library, Qt, QCoro,
# nlohmann/json, fmt, GoogleTest), parsed once per target instead of once per source. Our own
# headers stay out, so that touching one rebuilds only what includes it.
set(ONDREL_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory>
  <optional> <set> <span> <stdexcept> <string> <string_view> <unordered_map> <utility> <variant> <vector>)
set(ONDREL_PCH_QT <QObject> <QString> <QStringList> <QVariant> <QVariantList> <QVariantMap> <QPointer>
  <QByteArray> <QList> <QTimer> <QDateTime> <QFile> <QDir> <QUrl> <QLocale> <QCoreApplication>
  <QColor> <QImage> <QPainter> <QPainterPath> <QFont> <QPointF> <QRectF> <QSizeF>
  <QtQml/qqmlregistration.h> <QQmlEngine> <QQmlComponent> <QQuickItem> <QQuickPaintedItem> <QQuickWindow>
  <QCoroTask> <QCoroSignal>)
set(ONDREL_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# ondrel_precompile(TARGET [BASE] [QT] [TEST] [QTTEST]): adds to the target's precompiled headers the
# standard ones with nlohmann/json and fmt (BASE), Qt's and QCoro's (QT), GoogleTest's (TEST), Qt Test's (QTTEST).
function(ondrel_precompile target)
  cmake_parse_arguments(P "BASE;QT;TEST;QTTEST" "" "" ${ARGN})
  set(headers "")
  if(P_BASE)
    list(APPEND headers ${ONDREL_PCH_STD} <nlohmann/json.hpp> <fmt/format.h>)
  endif()
  if(P_QT)
    list(APPEND headers ${ONDREL_PCH_QT})
  endif()
  if(P_TEST)
    list(APPEND headers ${ONDREL_PCH_TEST})
  endif()
  if(P_QTTEST)
    list(APPEND headers <QSignalSpy> <QTest> <QTemporaryDir>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# ondrel_unity_batches(OUT NAME ROOT SIZE SOURCES...): the sources grouped SIZE at a time, each group
# one generated source that includes its members by their path below ROOT (an include folder of
# the target). A group parses its shared headers and generates their inline code once; and since
# the generated text names no absolute path, it is the same in every clone, so ccache finds it again
# (with CCACHE_BASEDIR). OUT receives the generated sources. A generated file is rewritten only when
# its group changes.
function(ondrel_unity_batches out name root size)
  set(generated "")
  set(text "")
  set(members "")
  set(count 0)
  set(index 0)
  list(LENGTH ARGN total)
  set(seen 0)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative ${root} ${source})
    string(APPEND text "#include \"${relative}\"\n")
    get_source_file_property(made ${source} GENERATED)
    if(made)
      list(APPEND members ${source})
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL size OR seen EQUAL total)
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a group of ${name}'s sources.\n${text}" @ONLY)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC takes a source that a group includes for a header, and so warns of every type of the
        # source's anonymous namespace that a coroutine's frame holds.
        set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      if(members)
        # A member written by the build: the group compiles after it is written.
        set_property(SOURCE ${file} APPEND PROPERTY OBJECT_DEPENDS ${members})
      endif()
      list(APPEND generated ${file})
      set(text "")
      set(members "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${generated} PARENT_SCOPE)
endfunction()

# ondrel_test_value(TARGET NAME VALUE): the string macro NAME, for the target's sources that include
# the generated header "test_build.hpp" (VALUE may hold generator expressions). Values that name this
# build's folders or files stay out of the compile flags: a source that does not include the header
# then compiles alike in every clone, and ccache (with CCACHE_BASEDIR) finds it again.
function(ondrel_test_value target name value)
  get_target_property(header ${target} ONDREL_TEST_BUILD_HEADER)
  if(NOT header)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/test_build/${target})
    file(GENERATE OUTPUT ${folder}/test_build.hpp CONTENT
      "// Generated: what the build tells ${target}'s sources about itself.\n#pragma once\n$<JOIN:$<TARGET_GENEX_EVAL:${target},$<TARGET_PROPERTY:${target},ONDREL_TEST_VALUES>>,\n>\n")
    target_include_directories(${target} PRIVATE ${folder})
    set_target_properties(${target} PROPERTIES ONDREL_TEST_BUILD_HEADER ${folder}/test_build.hpp)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY ONDREL_TEST_VALUES "#define ${name} \"${value}\"")
endfunction()

# ondrel_add_tests(NAME SOURCES ... [GROUPS SIZE] [APART ...] LIBS ... [ENVIRONMENT ...] [DEPENDS targets]
#                  [LABELS ...])
# One test program per component; every gtest case becomes its own CTest test. With GROUPS, the
# SOURCES compile SIZE at a time (ondrel_unity_batches), so the names at file scope of its sources
# must differ throughout the program; APART sources compile one by one either way.
function(ondrel_add_tests name)
  if(NOT ONDREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "GROUPS" "SOURCES;APART;LIBS;ENVIRONMENT;DEPENDS;LABELS;PROPERTIES" ${ARGN})
  set(sources ${T_SOURCES})
  if(T_GROUPS)
    ondrel_unity_batches(sources ${name} ${PROJECT_SOURCE_DIR} ${T_GROUPS} ${T_SOURCES})
  endif()
  add_executable(${name} ${sources} ${T_APART})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  # A test program's own code keeps every check but GCC's poisoning of each local at the end of
  # its scope, which costs a fifth of its compile time (the assertion macros' many temporaries);
  # the libraries and programs under test keep it.
  if(ONDREL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-sanitize-address-use-after-scope)
  endif()
  ondrel_precompile(${name} BASE TEST)
  # Test helpers shared between components live beside test_main.cpp, as cmake/<helper>.hpp.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  ondrel_test_value(${name} ONDREL_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
  ondrel_test_value(${name} ONDREL_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # CTest cannot carry a list of variables through test discovery: the test program's own main
  # sets them, for discovery and for every run alike.
  string(REPLACE ";" "|" environment "${T_ENVIRONMENT}")
  ondrel_test_value(${name} ONDREL_TEST_ENVIRONMENT "${environment}")
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_PROPERTIES)
    list(APPEND props ${T_PROPERTIES})
  endif()
  if(props)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# ondrel_add_bench(NAME SOURCES ... LIBS ...): a Google Benchmark program, built only with ONDREL_BENCH.
function(ondrel_add_bench name)
  if(NOT ONDREL_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main GTest::gtest)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  ondrel_test_value(${name} ONDREL_BIN_DIR "${CMAKE_BINARY_DIR}/bin")
endfunction()

# ondrel_add_fuzzer(NAME SOURCES ... LIBS ... [INCLUDES ...] [REPLAY_LIBS ...] [CORPUS folder]): a
# fuzz target, whose first source holds LLVMFuzzerTestOneInput. Its seed corpus is CORPUS, by
# default the folder corpus/NAME beside that source, and it must hold at least one input.
# With ONDREL_FUZZ: the libFuzzer program NAME (scripts/fuzz runs it).
# Otherwise with ONDREL_TESTS: the program fuzz_replay_NAME, the same sources with our replay main
# (cmake/fuzz_replay_main.cpp), and the CTest entry fuzz_replay_NAME that runs every seed through it
# under the test build's sanitizers, so that a target which no longer builds or fails on its own
# seeds breaks the test run. REPLAY_LIBS are libraries of the test build that hold the target's
# other sources already: the replay program then compiles its first source alone and links them.
function(ondrel_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;INCLUDES;REPLAY_LIBS" ${ARGN})
  list(GET F_SOURCES 0 entry)
  if(NOT F_CORPUS)
    get_filename_component(entry_dir ${entry} DIRECTORY)
    set(F_CORPUS ${entry_dir}/corpus/${name})
  endif()
  if(ONDREL_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  elseif(ONDREL_TESTS)
    file(GLOB_RECURSE seeds ${F_CORPUS}/*)
    if(NOT seeds)
      message(FATAL_ERROR "fuzz target ${name} has no seed in ${F_CORPUS}")
    endif()
    if(NOT TARGET ondrel_fuzz_replay_main)
      add_library(ondrel_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    endif()
    set(replay fuzz_replay_${name})
    if(F_REPLAY_LIBS)
      add_executable(${replay} ${entry})
      target_link_libraries(${replay} PRIVATE ${F_REPLAY_LIBS} ondrel_fuzz_replay_main)
    else()
      add_executable(${replay} ${F_SOURCES})
      target_link_libraries(${replay} PRIVATE ${F_LIBS} ondrel_fuzz_replay_main)
    endif()
    target_include_directories(${replay} PRIVATE ${F_INCLUDES})
    add_test(NAME ${replay} COMMAND ${replay} ${F_CORPUS})
    set_tests_properties(${replay} PROPERTIES LABELS fuzz_replay TIMEOUT 120)
  endif()
endfunction()
