# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Configure-time check of the layers: the core libraries (the arrangement model, the firmware and
# download engine, the download preparation) link no GUI, MIDI or device library, directly or
# through anything they link, so they stay testable and usable without a desktop or MIDI system.

# Every library `target` links, directly and through its dependencies, in `out`.
function(tesseler_collect_links target out)
    set(seen "${${out}}")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(links ${target} ${property})
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            # $<LINK_ONLY:x> and the like name a library all the same.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
            if(link STREQUAL "" OR link IN_LIST seen)
                continue()
            endif()
            list(APPEND seen "${link}")
            if(TARGET ${link})
                tesseler_collect_links(${link} seen)
            endif()
        endforeach()
    endforeach()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Fails the configuration when a core library links a library it must not.
function(tesseler_check_core_layers)
    set(core tesseler_text tesseler_presets tesseler_firmware tesseler_history tesseler_download)
    set(forbidden "Qt[0-9]*::|PkgConfig::(RTMIDI|JACK|ALSA|LIBUDEV)|rtmidi|jack|asound|udev|tesseler_(midi|app|devices|cli)")
    foreach(target IN LISTS core)
        set(links "")
        tesseler_collect_links(${target} links)
        foreach(link IN LISTS links)
            if(link MATCHES "${forbidden}")
                message(FATAL_ERROR
                    "${target} is a core library and must not link ${link} (directly or through "
                    "what it links); keep GUI, MIDI and device code in source/app, source/midi "
                    "and source/devices.")
            endif()
        endforeach()
    endforeach()
endfunction()
