# Fails when po/quiva.pot does not hold the messages "cmake --build build
# --target pot" would take from the sources now, or when a translation lacks
# one of them (missing, empty or fuzzy) or does not compile cleanly (formats,
# mnemonics).
#   cmake -DSETTINGS=<build>/po/translation-check.cmake -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -P this
include(${SETTINGS})
set(fresh ${WORK_DIR}/quiva-fresh.pot)
execute_process(COMMAND ${XGETTEXT} ${XGETTEXT_ARGUMENTS} -o ${fresh}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed: ${errors}")
endif()

# The messages are compared, not where they stand: the creation date and the
# "#:" source places change with every edit of a file above a message.
function(read_template path result)
    file(READ ${path} text)
    string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" text "${text}")
    string(REGEX REPLACE "\n#: [^\n]*" "" text "${text}")
    set(${result} "${text}" PARENT_SCOPE)
endfunction()
read_template(${fresh} fresh_text)
read_template(${SOURCE_DIR}/po/quiva.pot stored_text)
set(failures "")
if(NOT fresh_text STREQUAL stored_text)
    execute_process(COMMAND diff -u ${SOURCE_DIR}/po/quiva.pot ${fresh} OUTPUT_VARIABLE difference)
    string(APPEND failures "po/quiva.pot is out of date; run: cmake --build build --target pot\n${difference}\n")
endif()

foreach(language ${LANGUAGES})
    set(po ${SOURCE_DIR}/po/${language}.po)
    # Against the fresh template: a message the stored one lacks is missing too.
    execute_process(COMMAND ${MSGCMP} ${po} ${fresh} RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(APPEND failures "po/${language}.po lacks translations (missing, empty or fuzzy):\n${errors}\n")
    endif()
    execute_process(COMMAND ${MSGFMT} --check --check-accelerators=_ -o /dev/null ${po}
        RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        string(APPEND failures "po/${language}.po does not compile cleanly:\n${errors}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "Template current; every translation complete")
