# The build rules of the layout. A folder's files are sorted by their names:
#   name.cpp            part of the folder's static library
#   name_test.cpp       a GoogleTest file of the folder's test program "<folder>_tests"
#   name_xtest.cpp      a test that needs a real X server: "<folder>_xtests", label "x11",
#                       run under xvfb-run
#   name_fuzz.cpp       a libFuzzer target "name_fuzz" (built only with QM_FUZZ=ON)
#   name_testprog.cpp   a helper program that tests start as a real process ("name_testprog")
#   name_main.cpp       a program entry; the top-level file decides what to do with it
# Tests may also live in tests/<folder>/ with the same names.
include(GoogleTest OPTIONAL RESULT_VARIABLE QM_HAVE_GOOGLETEST_MODULE)

set(QM_LIBRARIES "")

# The trace service (runtime/trace.h): the program's own folders are built with the
# compiler's basic-block hook, which the trace service uses as its statement hook, and
# with frame pointers and without inlining, since it tells functions apart by their stack
# frames. Their line tables turn code addresses into file names and lines (libbacktrace,
# which comes with GCC). The base library and the control library are not traced; neither
# are the trace service's and the log's own units. Fuzz builds (clang) keep no positions.
set(QM_TRACED_FOLDERS runtime foundation lang appearance net shell prefs calendar contacts
    sync notify sharing mail)
set(QM_UNTRACED_FILES trace.cpp log.cpp crashreport.cpp)
set(QM_TRACE_FLAGS "")
set(QM_BACKTRACE_LIBRARY "")
# Equal literal texts are one object in every build, as the start-up self-check expects
# (GCC merges them across units only when optimising, unless asked).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-fmerge-constants)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QM_FUZZ)
    set(QM_TRACE_FLAGS -fsanitize-coverage=trace-pc -fno-omit-frame-pointer
        -fno-optimize-sibling-calls -fno-inline "$<$<NOT:$<CONFIG:Debug,RelWithDebInfo>>:-g1>")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libbacktrace.a
        OUTPUT_VARIABLE QM_BACKTRACE_LIBRARY OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${QM_BACKTRACE_LIBRARY}" OR NOT EXISTS "${QM_BACKTRACE_LIBRARY}")
        message(FATAL_ERROR "libbacktrace.a (part of GCC) not found")
    endif()
endif()

function(qm_sources out dir)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER all EXCLUDE REGEX "_(test|xtest|fuzz|testprog|main)\\.cpp$")
    set(${out} ${all} PARENT_SCOPE)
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

# The class library and system layer: the one place where Qt, X11, POSIX, OpenSSL and
# libjpeg are called.
macro(qm_platform_library)
    qm_sources(srcs "${CMAKE_SOURCE_DIR}/platform")
    if(NOT srcs)
        message(FATAL_ERROR "platform/ holds no sources")
    endif()
    add_library(platform STATIC ${srcs})
    set_target_properties(platform PROPERTIES AUTOMOC ON)
    target_include_directories(platform PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(platform
        PUBLIC Threads::Threads ${CMAKE_DL_LIBS}
        PRIVATE Qt6::Widgets Qt6::Gui Qt6::Core OpenSSL::SSL OpenSSL::Crypto JPEG::JPEG
                X11 Xss Xtst xcb xcb-keysyms)
    target_compile_definitions(platform PRIVATE QM_VERSION="${PROJECT_VERSION}")
    if(QM_BACKTRACE_LIBRARY)
        target_link_libraries(platform PUBLIC "${QM_BACKTRACE_LIBRARY}")
    endif()
    list(APPEND QM_LIBRARIES platform)
endmacro()

macro(qm_folder_library folder)
    qm_sources(srcs "${CMAKE_SOURCE_DIR}/${folder}")
    if(srcs)
        add_library(${folder} STATIC ${srcs})
        target_link_libraries(${folder} PUBLIC platform)
        if(QM_TRACE_FLAGS AND "${folder}" IN_LIST QM_TRACED_FOLDERS)
            foreach(src ${srcs})
                get_filename_component(name "${src}" NAME)
                if(NOT name IN_LIST QM_UNTRACED_FILES)
                    set_source_files_properties("${src}" PROPERTIES COMPILE_OPTIONS "${QM_TRACE_FLAGS}")
                endif()
            endforeach()
        endif()
        target_compile_definitions(${folder} PRIVATE QM_VERSION="${PROJECT_VERSION}")
        list(APPEND QM_LIBRARIES ${folder})
    endif()
endmacro()

# All libraries as one link group, since the program's folders reach one another through
# hooks in both directions. Everything that is linked (program, tests, benchmarks, fuzz
# targets) links this.
macro(qm_finish_libraries)
    add_library(quillmate_libs INTERFACE)
    target_link_libraries(quillmate_libs INTERFACE "$<LINK_GROUP:RESCAN,${QM_LIBRARIES}>")
    target_include_directories(quillmate_libs INTERFACE "${CMAKE_SOURCE_DIR}")
endmacro()

function(qm_test_program name main sources label)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${main} quillmate_libs GTest::gmock)
    target_compile_definitions(${name} PRIVATE
        QM_TEST_BIN_DIR="${QM_BIN_DIR}" QM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${label}" TIMEOUT 120)
endfunction()

# Test programs, helper programs and fuzz targets of every folder.
function(qm_folder_tests folder)
    set(dirs "${CMAKE_SOURCE_DIR}/${folder}" "${CMAKE_SOURCE_DIR}/tests/${folder}")
    if(NOT QM_FUZZ)
        qm_files_like(tests "_test.cpp" ${dirs})
        if(tests)
            qm_test_program(${folder}_tests qm_testmain "${tests}" "unit")
            if(QM_TRACE_FLAGS AND "${folder}" IN_LIST QM_TRACED_FOLDERS)
                target_compile_options(${folder}_tests PRIVATE ${QM_TRACE_FLAGS})
            endif()
        endif()
        qm_files_like(xtests "_xtest.cpp" ${dirs})
        if(xtests)
            qm_test_program(${folder}_xtests qm_testmain_x "${xtests}" "x11")
        endif()
        qm_files_like(progs "_testprog.cpp" ${dirs})
        foreach(prog ${progs})
            get_filename_component(name "${prog}" NAME_WE)
            add_executable(${name} ${prog})
            target_link_libraries(${name} PRIVATE quillmate_libs)
            target_compile_definitions(${name} PRIVATE QM_TEST_BIN_DIR="${QM_BIN_DIR}")
        endforeach()
    else()
        qm_files_like(fuzzers "_fuzz.cpp" ${dirs})
        foreach(fuzzer ${fuzzers})
            get_filename_component(name "${fuzzer}" NAME_WE)
            add_executable(${name} ${fuzzer})
            target_link_libraries(${name} PRIVATE quillmate_libs)
            target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
            add_dependencies(fuzz_all ${name})
        endforeach()
    endif()
endfunction()
