# How a program of this repository is installed: the binary with a RUNPATH
# that finds the installed libraries, its man page made from its own --help
# and --version texts (help2man), and, for daemons, a systemd unit whose paths are those of
# the prefix actually installed to.

include(TallixRunCommand)
find_program(TALLIX_HELP2MAN help2man)
set(TALLIX_HELP_FOR_MAN ${CMAKE_CURRENT_LIST_DIR}/help-for-man.sh)

# Installed programs find libtallix.so.1 beside their bin/ in ../lib, so an
# installed tree works where it lands, and can be moved, without
# LD_LIBRARY_PATH.
file(RELATIVE_PATH _tallix_bin_to_lib
  /x/${CMAKE_INSTALL_BINDIR} /x/${CMAKE_INSTALL_LIBDIR})
set(TALLIX_PROGRAM_RUNPATH "$ORIGIN/${_tallix_bin_to_lib}")

# tallix_install_program(<target> SUMMARY <one line> [H2M <include file>])
function(tallix_install_program target)
  cmake_parse_arguments(ARG "" "SUMMARY;H2M" "" ${ARGN})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${TALLIX_PROGRAM_RUNPATH}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(NOT TALLIX_HELP2MAN)
    return()
  endif()
  # A cross build's program answers --help under the emulator.
  tallix_run_command(${target} run)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  set(include_args "")
  set(include_dep "")
  if(ARG_H2M)
    set(include_args --include=${ARG_H2M})
    set(include_dep ${ARG_H2M})
  endif()
  # The page is the program's --help and --version, read by help2man: one
  # text for both, and the version the build gave the program. The usage is
  # joined into the one line help2man takes for the synopsis.
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_signal_unsafe=0
            ${TALLIX_HELP2MAN} --no-info --no-discard-stderr
            --name=${ARG_SUMMARY} ${include_args} --output=${page}
            "${TALLIX_HELP_FOR_MAN} ${run}"
    DEPENDS ${target} ${include_dep} ${TALLIX_HELP_FOR_MAN}
    COMMENT "Man page of ${name}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# tallix_install_unit(<file.service.in>): @BINDIR@ and @RUNSTATEDIR@ become
# the directories of the prefix given at install time (cmake --install
# --prefix P), not of the one configured. The unit is staged in a directory
# of that prefix's own: two installs of one build tree into different
# prefixes at once (the install tests do) must not ship each other's unit.
function(tallix_install_unit source)
  get_filename_component(unit ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" unit ${unit})
  install(CODE "
    file(READ \"${source}\" text)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" text \"\${text}\")
    string(MD5 staged \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(staged \"${PROJECT_BINARY_DIR}/units/\${staged}/${unit}\")
    file(WRITE \"\${staged}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE FILES \"\${staged}\")
  ")
endfunction()
