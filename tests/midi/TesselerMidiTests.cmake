# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# MIDI test set-up: a private JACK server with the dummy driver for the tests that talk MIDI, and
# the simulated keyboard they start as a process.
#
#   include(${PROJECT_SOURCE_DIR}/tests/midi/TesselerMidiTests.cmake)
#   tesseler_add_midi_tests(<target> [PIPEWIRE | ASYNC] [LABELS <label>...])
#
# registers the GoogleTest cases of <target> (gtest_discover_tests) so that each of them
#   - runs after the CTest fixture "tesseler_jack" has started TESSELER_JACK_LANES jackd servers
#     under names private to this build tree, and before it stops them;
#   - is given one of them, its lane, by a hash of the test's name, and gets
#     JACK_DEFAULT_SERVER=<that server's name>, TESSELER_MIDI_API=jack and JACK_NO_START_SERVER=1;
#   - holds the resource lock "tesseler_jack_<lane>": the tests of one server run one at a time,
#     since every discovery probes every keyboard on its server and would disturb another test's
#     download; the lanes run side by side, as most of a MIDI test's time is spent waiting;
#   - carries the labels "midi" and <label>... .
# With PIPEWIRE (and TESSELER_TEST_PIPEWIRE on, as in the default preset) the same cases are
# registered once more as "pipewire.<case>", labelled "pipewire", on a private PipeWire that the
# fixture "tesseler_pipewire" starts (tests/midi/pipewire-server.sh): PipeWire's libjack through
# LD_LIBRARY_PATH, as `pw-jack` sets it, for the test and every program it starts. The default test
# preset leaves them out; `ctest --preset pipewire` runs them. PipeWire runs on without a late
# client and loses what that cycle carried, so there (TESSELER_TEST_LOSSY_SERVER=1) a case that
# fails while the server's clock skipped periods ends as skipped (exit status 77, said in its
# output: tests/midi/support/LossyServerMain.cpp); <target> links tesseler_midi_test_main for it.
# With ASYNC the cases run on a second private jackd, fixture "tesseler_jack_async", that runs
# asynchronously as jackd does by default for its users (periods of 512 frames), in place of the
# synchronous one: a client that never ends its cycle stops a synchronous server as a whole.
# <target> is compiled with TESSELER_KEYBOARD_SIM="<path of tesseler-keyboard-sim>" and
# TESSELER_CLI="<path of tesseler>", and builds after both. Tests start the simulator through
# tests/midi/support (library tesseler_midi_testkit), which waits for its ports to appear, and
# other programs through tests/support (tesseler_test_support).
include_guard(GLOBAL)

string(MD5 _tesseler_tree_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_tesseler_tree_hash}" 0 10 _tesseler_tree_hash)
set(TESSELER_JACK_SERVER "tesseler-test-${_tesseler_tree_hash}" CACHE INTERNAL
    "Name of the JACK server of the MIDI tests")
set(_tesseler_jack_state "${CMAKE_BINARY_DIR}/tests/jack-server")
set(_tesseler_jack_script "${CMAKE_CURRENT_LIST_DIR}/jack-server.sh")

# Frees the registry entries of JACK servers killed earlier, before the start.
add_executable(tesseler-jack-registry-clean ${CMAKE_CURRENT_LIST_DIR}/jack-registry-clean.cpp)
target_link_libraries(tesseler-jack-registry-clean PRIVATE tesseler_warnings)

# JACK allows eight servers per user at a time; two lanes leave room for other build trees.
set(TESSELER_JACK_LANES 2 CACHE STRING "How many JACK servers the MIDI tests share out")
if(NOT TESSELER_JACK_LANES MATCHES "^[1-4]$")
    message(FATAL_ERROR "TESSELER_JACK_LANES must be 1 to 4, not '${TESSELER_JACK_LANES}'")
endif()
foreach(lane RANGE 1 ${TESSELER_JACK_LANES})
    add_test(NAME tesseler_jack_start_${lane}
             COMMAND ${_tesseler_jack_script} start ${TESSELER_JACK_SERVER}-${lane}
                     ${_tesseler_jack_state}-${lane} $<TARGET_FILE:tesseler-jack-registry-clean>)
    add_test(NAME tesseler_jack_stop_${lane}
             COMMAND ${_tesseler_jack_script} stop ${TESSELER_JACK_SERVER}-${lane}
                     ${_tesseler_jack_state}-${lane})
    # The registry cleaner must not see another lane's server half started.
    set_tests_properties(tesseler_jack_start_${lane} PROPERTIES
        FIXTURES_SETUP tesseler_jack RESOURCE_LOCK "tesseler_jack_${lane};tesseler_jack_registry"
        LABELS midi TIMEOUT 60)
    set_tests_properties(tesseler_jack_stop_${lane} PROPERTIES
        FIXTURES_CLEANUP tesseler_jack RESOURCE_LOCK tesseler_jack_${lane} LABELS midi TIMEOUT 60)
endforeach()

set(TESSELER_JACK_ASYNC_SERVER "tesseler-test-async-${_tesseler_tree_hash}" CACHE INTERNAL
    "Name of the asynchronous JACK server of the MIDI tests")
set(_tesseler_jack_async_state "${CMAKE_BINARY_DIR}/tests/jack-server-async")
add_test(NAME tesseler_jack_async_start
         COMMAND ${CMAKE_COMMAND} -E env TESSELER_JACK_ASYNC_PERIOD=512
                 ${_tesseler_jack_script} start ${TESSELER_JACK_ASYNC_SERVER}
                 ${_tesseler_jack_async_state} $<TARGET_FILE:tesseler-jack-registry-clean>)
add_test(NAME tesseler_jack_async_stop
         COMMAND ${_tesseler_jack_script} stop ${TESSELER_JACK_ASYNC_SERVER}
                 ${_tesseler_jack_async_state})
set_tests_properties(tesseler_jack_async_start PROPERTIES
    FIXTURES_SETUP tesseler_jack_async RESOURCE_LOCK "tesseler_jack_async;tesseler_jack_registry"
    LABELS midi TIMEOUT 60)
set_tests_properties(tesseler_jack_async_stop PROPERTIES
    FIXTURES_CLEANUP tesseler_jack_async RESOURCE_LOCK tesseler_jack_async LABELS midi TIMEOUT 60)

option(TESSELER_TEST_PIPEWIRE "Also run the MIDI and end-to-end tests on PipeWire's libjack" OFF)
if(TESSELER_TEST_PIPEWIRE)
    find_path(TESSELER_PIPEWIRE_JACK_DIR libjack.so.0
              PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pipewire-0.3/jack
                    /usr/lib64/pipewire-0.3/jack /usr/lib/pipewire-0.3/jack
              NO_DEFAULT_PATH)
    if(NOT TESSELER_PIPEWIRE_JACK_DIR)
        message(FATAL_ERROR "PipeWire's libjack was not found: install pipewire pipewire-jack "
                            "wireplumber dbus (scripts/install-deps.sh), or configure with "
                            "-DTESSELER_TEST_PIPEWIRE=OFF")
    endif()
    set(TESSELER_PIPEWIRE_STATE "${CMAKE_BINARY_DIR}/tests/pipewire" CACHE INTERNAL
        "Folder of the MIDI tests' private PipeWire")
    set(_tesseler_pipewire_script "${CMAKE_CURRENT_LIST_DIR}/pipewire-server.sh")
    add_test(NAME tesseler_pipewire_start
             COMMAND ${_tesseler_pipewire_script} start ${TESSELER_PIPEWIRE_STATE} 256)
    add_test(NAME tesseler_pipewire_stop
             COMMAND ${_tesseler_pipewire_script} stop ${TESSELER_PIPEWIRE_STATE})
    set_tests_properties(tesseler_pipewire_start PROPERTIES
        FIXTURES_SETUP tesseler_pipewire RESOURCE_LOCK tesseler_pipewire LABELS "midi;pipewire"
        TIMEOUT 60)
    set_tests_properties(tesseler_pipewire_stop PROPERTIES
        FIXTURES_CLEANUP tesseler_pipewire RESOURCE_LOCK tesseler_pipewire
        LABELS "midi;pipewire" TIMEOUT 60)
endif()

# Writes a file, read by CTest after the tests gtest_discover_tests found in `discovered`, that
# gives each of them `environment` and `labels`. gtest_discover_tests flattens every list in
# PROPERTIES, so lists cannot go there. With `lanes` above 0, each test is given a lane from a hash
# of its name: "@LANE@" in `environment` becomes its number, and it holds that lane's lock;
# otherwise, when there are `locks`, it holds them and runs alone.
function(_tesseler_midi_test_properties discovered properties_file environment labels lanes locks)
    file(WRITE "${properties_file}" "
if(EXISTS [==[${discovered}]==])
  file(STRINGS [==[${discovered}]==] _tesseler_lines REGEX [==[^add_test\\(]==])
  foreach(_tesseler_line IN LISTS _tesseler_lines)
    if(_tesseler_line MATCHES [==[^add_test\\(\\[=+\\[([^]]*)\\]=+\\] ]==])
      set(_tesseler_test \"\${CMAKE_MATCH_1}\")
      if(${lanes} GREATER 0)
        string(MD5 _tesseler_hash \"\${_tesseler_test}\")
        string(SUBSTRING \"\${_tesseler_hash}\" 0 4 _tesseler_hash)
        math(EXPR _tesseler_lane \"0x\${_tesseler_hash} % ${lanes} + 1\")
        string(REPLACE @LANE@ \"\${_tesseler_lane}\" _tesseler_environment [==[${environment}]==])
        set_tests_properties(\"\${_tesseler_test}\" PROPERTIES
          ENVIRONMENT \"\${_tesseler_environment}\" LABELS [==[${labels}]==]
          RESOURCE_LOCK tesseler_jack_\${_tesseler_lane})
      else()
        set_tests_properties(\"\${_tesseler_test}\" PROPERTIES
          ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==])
        if(NOT [==[${locks}]==] STREQUAL \"\")
          set_tests_properties(\"\${_tesseler_test}\" PROPERTIES RESOURCE_LOCK [==[${locks}]==]
            RUN_SERIAL TRUE)
        endif()
      endif()
    endif()
  endforeach()
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

function(tesseler_add_midi_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PIPEWIRE;ASYNC" "" "LABELS")
    target_compile_definitions(${target} PRIVATE
        TESSELER_KEYBOARD_SIM="$<TARGET_FILE:tesseler-keyboard-sim>"
        TESSELER_CLI="$<TARGET_FILE:tesseler>")
    add_dependencies(${target} tesseler-keyboard-sim tesseler)
    set(fixture tesseler_jack)
    set(server ${TESSELER_JACK_SERVER}-@LANE@)
    set(lanes ${TESSELER_JACK_LANES})
    set(locks "")
    if(arg_ASYNC)
        # A case on the asynchronous server runs alone: an asynchronous server loses what a late
        # cycle carries, so other tests' load beside it would be a fault it does not mean to test.
        set(fixture tesseler_jack_async)
        set(server ${TESSELER_JACK_ASYNC_SERVER})
        set(lanes 0)
        set(locks tesseler_jack_async)
        foreach(lane RANGE 1 ${TESSELER_JACK_LANES})
            list(APPEND locks tesseler_jack_${lane})
        endforeach()
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 120
        PROPERTIES
            FIXTURES_REQUIRED ${fixture}
            TIMEOUT 300)

    set(environment
        "JACK_DEFAULT_SERVER=${server}"
        "TESSELER_MIDI_API=jack"
        "JACK_NO_START_SERVER=1")
    set(labels midi ${arg_LABELS})
    _tesseler_midi_test_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}[1]_tests.cmake"
        "${CMAKE_CURRENT_BINARY_DIR}/${target}_midi_properties.cmake" "${environment}"
        "${labels}" ${lanes} "${locks}")

    if(arg_PIPEWIRE AND TESSELER_TEST_PIPEWIRE)
        gtest_discover_tests(${target}
            TEST_PREFIX "pipewire."
            DISCOVERY_TIMEOUT 120
            PROPERTIES
                FIXTURES_REQUIRED tesseler_pipewire
                RESOURCE_LOCK tesseler_pipewire
                SKIP_RETURN_CODE 77
                TIMEOUT 300)
        # The server's name means nothing to PipeWire's libjack, but names the keyboards' lock
        # folder, as on jackd.
        set(environment
            "XDG_RUNTIME_DIR=${TESSELER_PIPEWIRE_STATE}/run"
            "LD_LIBRARY_PATH=${TESSELER_PIPEWIRE_JACK_DIR}"
            "JACK_DEFAULT_SERVER=default"
            "TESSELER_MIDI_API=jack"
            "JACK_NO_START_SERVER=1"
            "TESSELER_TEST_LOSSY_SERVER=1")
        _tesseler_midi_test_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}[2]_tests.cmake"
            "${CMAKE_CURRENT_BINARY_DIR}/${target}_pipewire_properties.cmake" "${environment}"
            "${labels};pipewire" 0 "")
    endif()
endfunction()
