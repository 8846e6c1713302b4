# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# The distribution's hardening for optimised builds, as a Debian package build would give it:
# fortified C library calls, the stack protector, position-independent executables and
# relocations made read-only at start. The flags come from dpkg-buildflags with every
# hardening feature on; where it is missing, from the same list written here. Only the
# hardening flags are taken: the build type keeps its own optimisation and debug information.
# Debug builds and sanitizer builds go without: _FORTIFY_SOURCE needs optimisation, and its
# checks would stand in front of the sanitizers' own.
option(TESSELER_HARDENING "Build optimised programs with the distribution's hardening flags" ON)

function(tesseler_enable_hardening)
    if(NOT TESSELER_HARDENING OR CMAKE_BUILD_TYPE MATCHES "^(Debug|)$" OR
       "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
        message(STATUS "Hardening flags: none for this build")
        return()
    endif()
    set(_compile -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                 -Werror=format-security)
    set(_link -Wl,-z,relro -Wl,-z,now)
    find_program(TESSELER_DPKG_BUILDFLAGS dpkg-buildflags)
    if(TESSELER_DPKG_BUILDFLAGS)
        set(_compile)
        set(_link)
        foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                        ${TESSELER_DPKG_BUILDFLAGS} --get ${_kind}
                OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
            separate_arguments(_flags UNIX_COMMAND "${_flags}")
            foreach(_flag IN LISTS _flags)
                # Optimisation, debug information and the file prefix map are the build type's.
                if(_flag MATCHES "^-(O|g|ffile-prefix-map|fdebug-prefix-map)")
                    continue()
                endif()
                if(_kind STREQUAL LDFLAGS)
                    list(APPEND _link ${_flag})
                else()
                    list(APPEND _compile ${_flag})
                endif()
            endforeach()
        endforeach()
    endif()
    add_compile_options(${_compile})
    add_link_options(${_link})
    include(CheckPIESupported)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON PARENT_SCOPE)
    string(REPLACE ";" " " _shown "${_compile} ${_link} -fPIE -pie")
    message(STATUS "Hardening flags: ${_shown}")
endfunction()
