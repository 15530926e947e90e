# The `docs` target: the API reference of the installed headers, made by
# Doxygen into <build>/docs/api/html. An undocumented public declaration is
# a warning, and warnings fail the target. Not part of `all`.
find_program(TALLIX_DOXYGEN doxygen)
if(TALLIX_DOXYGEN)
  set(TALLIX_DOCS_OUT ${PROJECT_BINARY_DIR}/docs/api)
  configure_file(${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${TALLIX_DOCS_OUT}/Doxyfile @ONLY)
  file(GLOB TALLIX_DOCS_INPUTS CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/include/tallix/*.h
    ${PROJECT_SOURCE_DIR}/standins/platform/include/tallix_platform/*.h)
  # Doxygen checks the members of a documented file only, so a header
  # without its @file block would pass unchecked: refuse it first.
  add_custom_command(OUTPUT ${TALLIX_DOCS_OUT}/html/index.html
    COMMAND sh -c "missing=$(grep -L '@file' \"$@\"); [ -z \"$missing\" ] || { echo \"no @file block in: $missing\"; exit 1; }"
            sh ${TALLIX_DOCS_INPUTS}
    COMMAND ${TALLIX_DOXYGEN} ${TALLIX_DOCS_OUT}/Doxyfile
    DEPENDS ${TALLIX_DOCS_INPUTS} ${PROJECT_SOURCE_DIR}/docs/api/mainpage.md ${TALLIX_DOCS_OUT}/Doxyfile
    WORKING_DIRECTORY ${TALLIX_DOCS_OUT}
    COMMENT "API reference (Doxygen) in ${TALLIX_DOCS_OUT}/html"
    VERBATIM)
  add_custom_target(docs DEPENDS ${TALLIX_DOCS_OUT}/html/index.html)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "doxygen not found: scripts/deps.sh installs it"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
