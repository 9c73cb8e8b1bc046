# Fails when a file of the library includes a file of a layer above its own,
# or a GTK or X header: calls go down, news goes up as signals.
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
# The layers, lowest first; everything else in the tree (playback, ui,
# player, tools, tests, bench) is above them all.
set(layers core dvb streaming data managers)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()

set(violations "")
foreach(rank RANGE 4)
    list(GET layers ${rank} layer)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cc)
    foreach(file ${files})
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line ${includes})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" target "${line}")
            if(line MATCHES "<(gtk|gtkmm|gdk|gdkmm|X11)/")
                list(APPEND violations "${file}: ${target} (GTK or X)")
                continue()
            endif()
            if(NOT line MATCHES "\"")
                continue()
            endif()
            string(REGEX MATCH "^[^/]+" top "${target}")
            list(FIND layers "${top}" target_rank)
            if((target_rank EQUAL -1 AND target MATCHES "/") OR target_rank GREATER rank)
                list(APPEND violations "${file}: ${target}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Includes that point up a layer:\n  ${text}")
endif()
