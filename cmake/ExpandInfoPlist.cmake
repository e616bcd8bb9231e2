# Expands the $(SETTING) references of an Info.plist template with build settings, as the device build
# does. A <key> whose <string> value is a setting that is empty is left out with its value, so the app
# reads the key as absent.
#
#   cmake -DTEMPLATE=in.plist -DOUTPUT=out.plist -DSETTINGS_FILE=settings.cmake -P ExpandInfoPlist.cmake
# Values are XML-escaped.
file(STRINGS "${TEMPLATE}" lines)
include("${SETTINGS_FILE}")  # set(setting_NAME value) for every build setting

set(out "")
set(pending_key "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*<key>.*</key>[ \t]*$")
    if(NOT pending_key STREQUAL "")
      string(APPEND out "${pending_key}\n")
    endif()
    set(pending_key "${line}")
    continue()
  endif()
  if(line MATCHES "^([ \t]*<string>)\\$\\(([A-Z_]+)\\)(</string>[ \t]*)$")
    set(name "${CMAKE_MATCH_2}")
    set(value "${setting_${name}}")
    if(value STREQUAL "")
      set(pending_key "")
      continue()
    endif()
    string(REPLACE "&" "&amp;" value "${value}")
    string(REPLACE "<" "&lt;" value "${value}")
    string(REPLACE ">" "&gt;" value "${value}")
    set(line "${CMAKE_MATCH_1}${value}${CMAKE_MATCH_3}")
  endif()
  if(NOT pending_key STREQUAL "")
    string(APPEND out "${pending_key}\n")
    set(pending_key "")
  endif()
  string(APPEND out "${line}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "${out}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
