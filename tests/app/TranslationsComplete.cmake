# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 Preset Tesseler developers
# Runs lupdate over the window's sources into copies of the translation files and fails when a
# text has no finished translation (a new text, or one whose English changed).
# -DLUPDATE= -DTS_FILES= -DSOURCES=(list file) -DINCLUDES= -DOPTIONS= -DWORK=(scratch folder)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failed FALSE)
foreach(ts IN LISTS TS_FILES)
    get_filename_component(name ${ts} NAME)
    set(copy ${WORK}/${name})
    file(COPY_FILE ${ts} ${copy})
    set(include_options)
    foreach(folder IN LISTS INCLUDES)
        list(APPEND include_options -I ${folder})
    endforeach()
    execute_process(COMMAND ${LUPDATE} ${include_options} ${OPTIONS} @${SOURCES} -ts ${copy}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "lupdate failed on ${name}:\n${output}")
    endif()
    file(READ ${copy} content)
    # A message without a finished translation: its source, up to the unfinished translation.
    string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?<translation type=\"unfinished\""
           unfinished "${content}")
    foreach(entry IN LISTS unfinished)
        string(REGEX REPLACE "<source>([^<]*)</source>.*" "\\1" text "${entry}")
        message("${name}: not translated: ${text}")
        set(failed TRUE)
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR
        "Texts without a German translation. Run: cmake --build --preset default --target "
        "update_translations, translate them in source/app/translations/*.ts (Qt Linguist or "
        "an editor), and build again.")
endif()
