# tallix_run_command(<target> <var>): sets <var> to the path that starts the
# program <target> from a test. Natively that is the program itself. On a
# cross build the tests run under the emulator, and a program they fork and
# exec must run under it too (the kernel cannot run the other host's binary),
# so <var> names a small script beside the program that starts it through
# CMAKE_CROSSCOMPILING_EMULATOR.
function(tallix_run_command target var)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(emulator "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND emulator "'${word}' ")
  endforeach()
  set(script "${PROJECT_BINARY_DIR}/bin/${target}.run")
  set(${var} "${script}" PARENT_SCOPE)
  get_property(done GLOBAL PROPERTY TALLIX_RUN_COMMAND_${target})
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY TALLIX_RUN_COMMAND_${target} ON)
  file(GENERATE OUTPUT "${script}"
    CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()
