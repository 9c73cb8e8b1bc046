# Fails when a source file includes a file of a folder it must not reach, or
# a toolkit header its folder must not use: calls go down, news goes up.
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
# Quoted and angle-bracket includes count alike; a quoted include is looked
# up beside the including file first, then from the top of the tree, as the
# compiler does with the tree as its include folder.
cmake_minimum_required(VERSION 3.18)
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "check_layers: SOURCE_DIR not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The library's layers, lowest first: each may include itself and those below.
set(library core dvb streaming data managers)
set(folders ${library} playback ui player tools bench tests)
set(reach_core core)
set(reach_dvb core dvb)
set(reach_streaming core dvb streaming)
set(reach_data core dvb streaming data)
set(reach_managers ${library})
set(reach_playback ${library} playback)
set(reach_ui ${library} playback ui)
# The player is a program of its own and links none of the library; the
# development tools may take its sources (the fuzz targets do).
set(reach_player player)
set(reach_tools ${library} player tools)
set(reach_bench ${library} playback ui tools tests bench)
set(reach_tests ${library} playback ui player tools tests)

# Toolkit headers, by the first part of the include's name.
set(toolkit_gtk "^(gtk|gtkmm|pango|pangomm|atk|atkmm|cairo|cairomm)(-[0-9.]+)?$")
set(toolkit_gdk "^(gdk|gdkmm|gdk-pixbuf)(-[0-9.]+)?$")
set(toolkit_X11 "^X11$")
set(toolkit_xine "^xine$")
set(toolkit_gconf "^(gconf|gconfmm)(-[0-9.]+)?$")
set(toolkits gtk gdk X11 xine gconf)
# GConf is the configuration store's; xine and X are the player's; the windows
# and the player control are GTK's.
set(toolkits_core gconf)
set(toolkits_playback gtk gdk X11)
set(toolkits_ui gtk gdk X11)
set(toolkits_player X11 xine)
set(toolkits_bench gtk gdk X11)
set(toolkits_tests gtk gdk X11 gconf)

# The planted violations of the layer check's own tests.
set(excluded "^tests/layers/fixture/")
set(extensions h hh hpp hxx c cc cpp cxx inc ipp)

# Sets ${out} to the tree-relative path a quoted include names, or to the
# include as written when it is neither beside the file nor in the tree.
function(resolve_quoted file target out)
    get_filename_component(dir "${SOURCE_DIR}/${file}" DIRECTORY)
    get_filename_component(beside "${target}" ABSOLUTE BASE_DIR "${dir}")
    if(EXISTS "${beside}" OR target MATCHES "^\\.\\.?/")
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${beside}")
        set(${out} "${relative}" PARENT_SCOPE)
    else()
        set(${out} "${target}" PARENT_SCOPE)
    endif()
endfunction()

# Appends to ${out} what is wrong with one include of file in folder.
function(check_include folder file line out)
    # A line cut at a semicolon by file(STRINGS) leaves a tail that is no include.
    if(NOT line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*[\"<][^\">]+[\">]")
        return()
    endif()
    string(REGEX REPLACE "^[ \t]*#[ \t]*include(_next)?[ \t]*([\"<])([^\">]+)[\">].*" "\\2;\\3" parts "${line}")
    list(GET parts 0 quote)
    list(GET parts 1 target)
    set(found "")
    string(REGEX MATCH "^[^/]+" first "${target}")
    string(REGEX REPLACE "\\.h$" "" first "${first}")
    foreach(kit ${toolkits})
        if(first MATCHES "${toolkit_${kit}}" AND NOT kit IN_LIST toolkits_${folder})
            list(APPEND found "${file}: ${target} (${kit} headers are not allowed in ${folder}/)")
        endif()
    endforeach()
    set(path "${target}")
    if(quote STREQUAL "\"")
        resolve_quoted("${file}" "${target}" path)
    endif()
    string(REGEX MATCH "^[^/]+" top "${path}")
    if(path MATCHES "/" AND top IN_LIST folders AND NOT top IN_LIST reach_${folder})
        list(APPEND found "${file}: ${target} (${folder}/ must not include ${top}/)")
    elseif(path MATCHES "^\\.\\./")
        list(APPEND found "${file}: ${target} (outside the source tree)")
    endif()
    set(${out} ${${out}} ${found} PARENT_SCOPE)
endfunction()

set(violations "")
foreach(folder ${folders})
    set(patterns "")
    foreach(extension ${extensions})
        list(APPEND patterns "${SOURCE_DIR}/${folder}/*.${extension}")
    endforeach()
    file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" ${patterns})
    list(SORT files)
    foreach(file ${files})
        if(file MATCHES "${excluded}")
            continue()
        endif()
        file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include(_next)?[ \t]*[\"<]")
        foreach(line ${includes})
            check_include(${folder} "${file}" "${line}" violations)
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Includes that break the layers:\n  ${text}")
endif()
