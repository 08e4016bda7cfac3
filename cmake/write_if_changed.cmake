# write_if_changed(<path> <content>): writes the file only when its content
# differs, so a generated source whose inputs were touched but not changed
# rebuilds nothing. Included by the build-time embedding scripts.
function(write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()
