# The build rules of the layout. A folder's files are sorted by their names:
#   name.cpp            part of the folder's static library
#   name_test.cpp       a GoogleTest file of the folder's test program "<folder>_tests"
#   name_xtest.cpp      a test that needs a real X server: "<folder>_xtests", label "x11",
#                       run under xvfb-run
#   name_fuzz.cpp       a libFuzzer target "name_fuzz" (built only with QM_FUZZ=ON)
#   name_testprog.cpp   a helper program that tests start as a real process ("name_testprog")
#   name_main.cpp       a program entry; the top-level file decides what to do with it
#   name_testing.h      a helper for tests of the unit beside it (never in a library)
#   name_private.h      inside platform/ only: shared by the layer's own files
# Tests may also live in tests/<folder>/ with the same names. Which folder may use which is
# written in cmake/layers.txt (see docs/architecture.md).
include(GoogleTest OPTIONAL RESULT_VARIABLE QM_HAVE_GOOGLETEST_MODULE)

set(QM_LIBRARIES "")

# The trace service (runtime/trace.h): the program's own folders are built with the
# compiler's basic-block hook, which the trace service uses as its statement hook, and
# with frame pointers, since it tells functions apart by their stack frames. A traced
# function needs a frame of its own, so the compiler may inline only what is declared
# inline (header code such as AnsiString, AList and the standard library, and per-element
# helpers declared inline); no function body is split or merged into its callers. Their line tables turn code addresses into file names and lines (libbacktrace,
# which comes with GCC). The base library and the control library are not traced; neither
# are the trace service's, the log's and the memory tracker's own units (the tracker runs
# inside every allocation and keeps no positions), nor the binding of the time library.
# Fuzz builds (clang) keep no positions.
# A unit of a traced folder that defines no traced function (no QM_TRACE() or
# QM_TRACE_POSITION() in it) takes no statement hook and inlines as the compiler likes: none
# of its functions is ever a traced activation, so each of their statements ran the hook only
# to find its frame below the innermost traced one and change nothing (the crash report and
# the memory tracker get exactly what they got). Such a unit keeps its frame pointers and
# its calls (no sibling calls), so that a traced function it calls still sees a caller of its
# own, not the traced function further up. Which units these are is read from the sources
# when the build is configured; editing one of them configures the build again, so that a
# QM_TRACE() added to it is hooked from the next build on.
# QM_TRACE=OFF builds without any of it, for comparison benchmarks only (see
# bench/compare-trace.sh): the program, its tests and CI are always built traced.
option(QM_TRACE "Trace the program's own folders (turn off only to measure what it costs)" ON)
set(QM_TRACED_FOLDERS runtime foundation lang appearance net shell prefs/store calendar/model
    contacts sync notify sharing calendar/window prefs/window mail)
set(QM_UNTRACED_FILES trace.cpp log.cpp crashreport.cpp memtrack.cpp timebind.cpp)
set(QM_TRACE_FLAGS "")
set(QM_UNHOOKED_FLAGS "")
set(QM_BACKTRACE_LIBRARY "")
# Equal literal texts are one object in every build, as the start-up self-check expects
# (GCC merges them across units only when optimising, unless asked).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fmerge-constants)
endif()
if(NOT QM_TRACE)
    add_compile_definitions(QM_TRACE_DISABLED)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QM_FUZZ)
    if(QM_TRACE)
        set(QM_TRACE_FLAGS -fsanitize-coverage=trace-pc -fno-omit-frame-pointer
            -fno-optimize-sibling-calls -fno-inline-small-functions -fno-inline-functions
            -fno-inline-functions-called-once -fno-partial-inlining
            "$<$<NOT:$<CONFIG:Debug,RelWithDebInfo>>:-g1>")
        set(QM_UNHOOKED_FLAGS -fno-omit-frame-pointer -fno-optimize-sibling-calls)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
        OUTPUT_VARIABLE QM_BACKTRACE_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${QM_BACKTRACE_LIBRARY}" OR NOT EXISTS "${QM_BACKTRACE_LIBRARY}")
        message(FATAL_ERROR "libbacktrace.a (part of GCC) not found")
    endif()
endif()

# Precompiled headers: the headers that most files of a target include, parsed once per
# target instead of once per file. Only headers that define no macros a later include could
# trip over (no X11 headers); the files still include what they use, so a file compiles the
# same with or without them. Targets with fewer files than this gain nothing from one.
set(QM_PCH_MIN_FILES 4)
# GCC's optimiser reports array-bounds and dangling-pointer findings inside the standard
# headers when they come from a precompiled header (it does not take them for system headers
# then): false alarms that it keeps to itself otherwise. Two of the class library's files raise
# them (its data protection key file's and its registry's string copies), so optimised GCC builds parse the
# headers in those two files, and the build stays free of warnings; the class library's other
# files and the layers' files raise none and take their precompiled header in every build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(QM_PCH_PLATFORM_OWN platform/win/dataprotection.cpp platform/win/registry.cpp)
else()
    set(QM_PCH_PLATFORM_OWN "")
endif()
set(QM_PCH_STD <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <set> <sstream> <string>
    <thread> <vector>)
set(QM_PCH_QT <QApplication> <QEvent> <QImage> <QKeyEvent> <QMouseEvent> <QPainter>
    <QScrollBar> <QTimer> <QWidget>)
# What the test programs include most: GoogleTest and the class library's window classes.
set(QM_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h> "${CMAKE_SOURCE_DIR}/platform/vcl/application.h"
    "${CMAKE_SOURCE_DIR}/platform/vcl/forms.h" "${CMAKE_SOURCE_DIR}/platform/vcl/stdctrls.h"
    "${CMAKE_SOURCE_DIR}/platform/vcl/extctrls.h" "${CMAKE_SOURCE_DIR}/platform/vcl/timers.h"
    "${CMAKE_SOURCE_DIR}/platform/win/wndmgr.h" "${CMAKE_SOURCE_DIR}/platform/win/messages.h")

# A file that includes X11 or GLib (under libsecret) headers keeps to its own includes: X11
# names types such as "Screen" and "Time" that the class library also names, and GLib names
# a member "signals", which Qt's headers define as a word.
function(qm_skip_clashing_files target)
    get_target_property(srcs ${target} SOURCES)
    foreach(src ${srcs})
        file(STRINGS "${src}" clash REGEX "#include <(X11/|xcb/|libsecret|glib|gio)")
        if(clash)
            set_source_files_properties("${src}" TARGET_DIRECTORY ${target}
                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

function(qm_precompile target)
    get_target_property(srcs ${target} SOURCES)
    list(LENGTH srcs count)
    if(count GREATER_EQUAL QM_PCH_MIN_FILES)
        target_precompile_headers(${target} PRIVATE ${ARGN})
        qm_skip_clashing_files(${target})
    endif()
endfunction()

# The test programs compile alike within a group (the same options, definitions and include
# folders), so a group's headers are precompiled once, by its first program, and every other
# program of the group reuses that. A test program is compiled with the Debug options in every
# build (tests/CMakeLists.txt): what the optimised build tests is the program's code in the
# libraries, the precompiled headers then serve there too (the optimiser's false alarms inside
# the standard headers, above, do not arise), and a test's object is the same in both builds,
# so the compiler cache gives the second build the first one's.
function(qm_test_precompile target group)
    get_property(first GLOBAL PROPERTY QM_PCH_GROUP_${group})
    if(first)
        target_precompile_headers(${target} REUSE_FROM ${first})
        qm_skip_clashing_files(${target})
        return()
    endif()
    get_target_property(srcs ${target} SOURCES)
    list(LENGTH srcs count)
    if(count GREATER_EQUAL QM_PCH_MIN_FILES)
        target_precompile_headers(${target} PRIVATE ${QM_PCH_STD} ${QM_PCH_TESTS})
        qm_skip_clashing_files(${target})
        set_property(GLOBAL PROPERTY QM_PCH_GROUP_${group} ${target})
    endif()
endfunction()

function(qm_sources out dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER all EXCLUDE REGEX "_(test|xtest|fuzz|testprog|main)\\.cpp$")
    # A fuzz build builds only the folders that its fuzz targets reach (below).
    if(QM_FUZZ)
        get_property(reached GLOBAL PROPERTY QM_FUZZ_FOLDERS)
        if(NOT dir IN_LIST reached)
            set(all "")
        endif()
    endif()
    set(${out} ${all} PARENT_SCOPE)
endfunction()

# The folders a fuzz build compiles: those whose headers a fuzz target includes, and those
# whose headers a file of such a folder includes, and so on. The layers allow a folder more
# than it uses (a fuzz target of the mail folder would otherwise compile the windows above the
# mail's store, which none of the mail's files includes), and the linker takes only what a
# target calls from the folders that are built. The includes are read when the build is
# configured, and editing a file that was read configures it again.
function(qm_fuzz_reach)
    set(folders platform ${QM_LAYER_FOLDERS})
    set(dirs "")
    foreach(folder ${folders})
        list(APPEND dirs "${CMAKE_SOURCE_DIR}/${folder}" "${CMAKE_SOURCE_DIR}/tests/${folder}")
    endforeach()
    qm_files_like(todo "_fuzz.cpp" ${dirs})
    set(seen "")
    set(reached "")
    while(todo)
        list(POP_FRONT todo file)
        if(file IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${file})
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${lines})
            if(NOT line MATCHES "include[ \t]*\"([^\"]+)\"")
                continue()
            endif()
            set(header "${CMAKE_MATCH_1}")
            if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${header}")
                continue()
            endif()
            list(APPEND todo "${CMAKE_SOURCE_DIR}/${header}")
            # The folder of the header: the longest folder of the layout that holds it.
            set(owner "")
            foreach(folder ${folders})
                string(LENGTH "${folder}" length)
                string(LENGTH "${owner}" owner_length)
                if(header MATCHES "^${folder}/" AND length GREATER owner_length)
                    set(owner ${folder})
                endif()
            endforeach()
            if(owner AND NOT "${CMAKE_SOURCE_DIR}/${owner}" IN_LIST reached)
                list(APPEND reached "${CMAKE_SOURCE_DIR}/${owner}")
                file(GLOB_RECURSE srcs "${CMAKE_SOURCE_DIR}/${owner}/*.cpp")
                list(FILTER srcs EXCLUDE REGEX "_(test|xtest|fuzz|testprog|main)\\.cpp$")
                list(APPEND todo ${srcs})
            endif()
        endforeach()
    endwhile()
    set_property(GLOBAL PROPERTY QM_FUZZ_FOLDERS "${reached}")
endfunction()

function(qm_files_like out suffix)
    set(found "")
    foreach(dir ${ARGN})
        if(EXISTS "${dir}")
            file(GLOB_RECURSE some CONFIGURE_DEPENDS "${dir}/*${suffix}")
            list(APPEND found ${some})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The class library and system layer: the one place where Qt, X11, POSIX, OpenSSL, libjpeg,
# libsecret and fontconfig are called.
macro(qm_platform_library)
    qm_sources(srcs "${CMAKE_SOURCE_DIR}/platform")
    if(NOT srcs)
        message(FATAL_ERROR "platform/ holds no sources")
    endif()
    add_library(platform STATIC ${srcs})
    set_target_properties(platform PROPERTIES AUTOMOC ON)
    qm_precompile(platform ${QM_PCH_STD} ${QM_PCH_QT})
    foreach(src ${QM_PCH_PLATFORM_OWN})
        set_source_files_properties("${CMAKE_SOURCE_DIR}/${src}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endforeach()
    target_include_directories(platform PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(platform
        PUBLIC Threads::Threads ${CMAKE_DL_LIBS}
        PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core OpenSSL::SSL OpenSSL::Crypto JPEG::JPEG
                X11 Xss Xtst xcb xcb-keysyms xcb-screensaver PkgConfig::GLIB PkgConfig::FONTCONFIG)
    # libsecret is opened at its first call (platform/win/secretservice.cpp): its headers only.
    target_include_directories(platform SYSTEM PRIVATE ${LIBSECRET_INCLUDE_DIRS})
    target_compile_options(platform PRIVATE ${LIBSECRET_CFLAGS_OTHER})
    target_compile_definitions(platform PRIVATE QM_VERSION="${PROJECT_VERSION}")
    if(QM_BACKTRACE_LIBRARY)
        target_link_libraries(platform PUBLIC "${QM_BACKTRACE_LIBRARY}")
    endif()
    list(APPEND QM_LIBRARIES platform)
endmacro()

# The target name of a folder: a sub-folder layer's path with "_" for "/" ("prefs/store" is
# the library prefs_store, its tests prefs_store_tests). platform/'s parts are one library.
function(qm_target_name out folder)
    string(REPLACE "/" "_" name "${folder}")
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# The layer graph (cmake/layers.txt): for each folder the folders it may use, and the cycles
# that are linked as rescanned groups. platform/'s parts are left out (platform/ is built as
# one library); every other sub-folder layer is a folder of its own.
function(qm_read_layers)
    file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/layers.txt" lines)
    set(folders "")
    set(groups "")
    foreach(line ${lines})
        if(line MATCHES "^layer ([a-z/]+):(.*)$")
            set(folder "${CMAKE_MATCH_1}")
            string(STRIP "${CMAKE_MATCH_2}" uses)
            string(REPLACE " " ";" uses "${uses}")
            if(NOT folder MATCHES "^platform/")
                list(APPEND folders ${folder})
                set(QM_USES_${folder} "${uses}" PARENT_SCOPE)
            endif()
        elseif(line MATCHES "^group (.*)$")
            string(REPLACE " " ";" members "${CMAKE_MATCH_1}")
            list(GET members 0 first)
            list(APPEND groups ${first})
            set(QM_GROUP_${first} "${members}" PARENT_SCOPE)
            foreach(member ${members})
                set(QM_GROUP_OF_${member} ${first} PARENT_SCOPE)
            endforeach()
        elseif(line MATCHES "^tests ([a-z/]+):(.*)$")
            string(STRIP "${CMAKE_MATCH_2}" extra)
            string(REPLACE " " ";" extra "${extra}")
            set(QM_TEST_USES_${CMAKE_MATCH_1} "${extra}" PARENT_SCOPE)
        endif()
    endforeach()
    set(QM_LAYER_FOLDERS "${folders}" PARENT_SCOPE)
    set(QM_LAYER_GROUPS "${groups}" PARENT_SCOPE)
endfunction()

# The target that stands for a folder when something links it: the folder's library, or
# the group target of its cycle. Empty for a folder that holds no sources yet.
function(qm_link_name out folder)
    set(name "")
    qm_target_name(target ${folder})
    if(DEFINED QM_GROUP_OF_${folder})
        set(name "qm_group_${QM_GROUP_OF_${folder}}")
    elseif(TARGET ${target})
        set(name ${target})
    endif()
    set(${out} ${name} PARENT_SCOPE)
endfunction()

# The link names of a list of folders, each once.
function(qm_link_names out)
    set(names "")
    foreach(folder ${ARGN})
        qm_link_name(name ${folder})
        if(name AND TARGET ${name})
            list(APPEND names ${name})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} ${names} PARENT_SCOPE)
endfunction()

# A folder's library, when the folder holds sources; a folder without any (or not there at
# all) builds nothing, and whatever names it links nothing for it.
macro(qm_folder_library folder)
    qm_sources(srcs "${CMAKE_SOURCE_DIR}/${folder}")
    if(srcs)
        qm_target_name(target ${folder})
        add_library(${target} STATIC ${srcs})
        if(QM_TRACE_FLAGS AND "${folder}" IN_LIST QM_TRACED_FOLDERS)
            foreach(src ${srcs})
                get_filename_component(name "${src}" NAME)
                if(name IN_LIST QM_UNTRACED_FILES)
                    continue()
                endif()
                file(STRINGS "${src}" traced REGEX "QM_TRACE(_POSITION)?\\(\\)")
                if(traced)
                    set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "${QM_TRACE_FLAGS}")
                else()
                    set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "${QM_UNHOOKED_FLAGS}")
                    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${src}")
                endif()
            endforeach()
        endif()
        target_compile_definitions(${target} PRIVATE QM_VERSION="${PROJECT_VERSION}")
        # The standard headers are most of what each of a layer's files parses. The layers
        # compile alike (the same options and include folders; their own definitions touch
        # no standard header), so the first layer's precompiled header serves them all.
        get_property(first GLOBAL PROPERTY QM_PCH_LAYERS)
        if(first)
            target_precompile_headers(${target} REUSE_FROM ${first})
            qm_skip_clashing_files(${target})
        else()
            qm_precompile(${target} ${QM_PCH_STD})
            get_target_property(pch ${target} PRECOMPILE_HEADERS)
            if(pch)
                set_property(GLOBAL PROPERTY QM_PCH_LAYERS ${target})
            endif()
        endif()
        list(APPEND QM_LIBRARIES ${target})
    endif()
endmacro()

# Every folder's library, linked to the folders below it and nothing else. The members of a
# group link what the group uses outside itself; whatever uses a member links the whole group.
macro(qm_layer_libraries)
    qm_read_layers()
    if(QM_FUZZ)
        qm_fuzz_reach()
    endif()
    qm_platform_library()
    foreach(folder ${QM_LAYER_FOLDERS})
        if(NOT folder STREQUAL "platform" AND NOT folder STREQUAL "horolink")
            qm_folder_library(${folder})
        endif()
    endforeach()
    foreach(first ${QM_LAYER_GROUPS})
        set(present "")
        foreach(member ${QM_GROUP_${first}})
            qm_target_name(target ${member})
            if(TARGET ${target})
                list(APPEND present ${target})
            endif()
        endforeach()
        if(present)
            add_library(qm_group_${first} INTERFACE)
            target_link_libraries(qm_group_${first} INTERFACE "$<LINK_GROUP:RESCAN,${present}>")
        endif()
    endforeach()
    foreach(folder ${QM_LAYER_FOLDERS})
        qm_target_name(target ${folder})
        if(TARGET ${target} AND NOT folder STREQUAL "platform" AND NOT folder STREQUAL "horolink")
            set(uses ${QM_USES_${folder}})
            if(DEFINED QM_GROUP_OF_${folder})
                list(REMOVE_ITEM uses ${QM_GROUP_${QM_GROUP_OF_${folder}}})
            endif()
            qm_link_names(names ${uses})
            target_link_libraries(${target} PUBLIC ${names})
        endif()
    endforeach()
    # Everything, for the program, the benchmarks and the fuzz targets.
    qm_link_names(all platform ${QM_LAYER_FOLDERS})
    add_library(quillmate_libs INTERFACE)
    target_link_libraries(quillmate_libs INTERFACE ${all})
endmacro()

# How ctest sees a test program. By default each test is a test of its own, run in its own
# process (ctest -R picks single tests), as scripts/test.sh runs them. QM_TEST_WHOLE_PROGRAMS=ON
# makes each program one test that runs all of its tests in one process, which saves a process
# start and the program's set-up per test; a failure still names each failed test in the
# program's output (GoogleTest's "[  FAILED  ]" lines), and a crash shows the test that was
# running ("[ RUN      ]").
# A build whose X server tests are not run can leave their programs out (scripts/test.sh runs
# them in the Debug build only).
option(QM_XTESTS "Build the X server test programs" ON)
option(QM_TEST_WHOLE_PROGRAMS "Run each test program as one test, all its tests in one process" OFF)
function(qm_register_tests name label)
    if(QM_TEST_WHOLE_PROGRAMS)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES LABELS "${label}" TIMEOUT 1800)
    else()
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
            PROPERTIES LABELS "${label}" TIMEOUT 120)
    endif()
endfunction()

# A test program; group names the programs compiled alike (see qm_test_precompile), and the
# options after links are its compile options.
function(qm_test_program name main sources label links group)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${main} ${links} GTest::gmock)
    target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}")
    # The build's program folder is found at run time (platform/rtl/testbindir_testing.h), so
    # nothing of the build tree is compiled into a test.
    target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${ARGN})
    # The program's pictures lie beside every test program, as beside the program.
    if(TARGET pictures)
        add_dependencies(${name} pictures)
    endif()
    # (Not Qt's headers: tests name things "signals" and "slots", which Qt defines as words.)
    if(NOT QM_FUZZ)
        qm_test_precompile(${name} ${group})
    endif()
    qm_register_tests(${name} "${label}")
endfunction()

# Test programs, helper programs and fuzz targets of every folder.
# Each links its own folder (with everything below it) and the folder's test extras of
# cmake/layers.txt, never the whole program.
function(qm_folder_tests folder)
    set(dirs "${CMAKE_SOURCE_DIR}/${folder}" "${CMAKE_SOURCE_DIR}/tests/${folder}")
    qm_target_name(target ${folder})
    qm_link_names(links ${folder} ${QM_TEST_USES_${folder}})
    if(NOT QM_FUZZ)
        # The layer's own tests see Qt's headers and definitions (tests/CMakeLists.txt), so
        # they compile apart from the others.
        set(group plain)
        if("${folder}" STREQUAL "platform")
            set(group qt)
        endif()
        qm_files_like(tests "_test.cpp" ${dirs})
        if(tests)
            if(QM_TRACE_FLAGS AND "${folder}" IN_LIST QM_TRACED_FOLDERS)
                qm_test_program(${target}_tests qm_testmain "${tests}" "unit" "${links}"
                    ${group}_traced ${QM_TRACE_FLAGS})
            else()
                qm_test_program(${target}_tests qm_testmain "${tests}" "unit" "${links}" ${group})
            endif()
        endif()
        qm_files_like(xtests "_xtest.cpp" ${dirs})
        if(xtests AND QM_XTESTS)
            qm_test_program(${target}_xtests qm_testmain_x "${xtests}" "x11" "${links}" ${group})
        endif()
        qm_files_like(progs "_testprog.cpp" ${dirs})
        foreach(prog ${progs})
            get_filename_component(name "${prog}" NAME_WE)
            add_executable(${name} ${prog})
            target_link_libraries(${name} PRIVATE ${links})
            target_compile_definitions(${name} PRIVATE QM_TEST_BIN_DIR="${QM_BIN_DIR}"
                $<$<NOT:$<CONFIG:Debug>>:NDEBUG>)
            # Built optimised outside Debug, as the program is (tests/CMakeLists.txt gives the
            # test programs' folder the Debug options in every build).
            target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O2>)
            # The entry's test program stands in for the program's own code, traced like it,
            # so that its crash reports hold its positions and calls.
            if(QM_TRACE_FLAGS AND "${folder}" STREQUAL "app")
                target_compile_options(${name} PRIVATE ${QM_TRACE_FLAGS})
            endif()
        endforeach()
    else()
        qm_files_like(fuzzers "_fuzz.cpp" ${dirs})
        foreach(fuzzer ${fuzzers})
            get_filename_component(name "${fuzzer}" NAME_WE)
            add_executable(${name} ${fuzzer})
            target_link_libraries(${name} PRIVATE ${links})
            target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
            add_dependencies(fuzz_all ${name})
        endforeach()
    endif()
endfunction()
