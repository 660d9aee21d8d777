# Install rules: the three shared libraries with their headers, the lexora tool and the
# example, a CMake package (find_package(Lexora)) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Versioned sonames: libLexoraPlatform.so.1 -> libLexoraPlatform.so.1.0.0, with the unversioned
# name as a link to them for the linker (and for hosts and LoadWidgetBackend, which open
# libraries by that name). A program records the major version it was linked with.
set(LEXORA_SHARED_LIBRARIES LexoraPlatform LexoraPackageR LexoraPackageD)
if(TARGET LexoraGtk)
  list(APPEND LEXORA_SHARED_LIBRARIES LexoraGtk)
endif()
set_target_properties(${LEXORA_SHARED_LIBRARIES} PROPERTIES
  VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

set(LEXORA_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/lexora)
set(LEXORA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Lexora)

target_include_directories(LexoraPackageD PUBLIC $<INSTALL_INTERFACE:${LEXORA_INCLUDE_DIR}>)
set_target_properties(lexora PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
# The installed tool finds the installed example relative to its own folder, so that a prefix
# moved elsewhere keeps working.
file(RELATIVE_PATH LEXORA_EXAMPLE_FROM_TOOL ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/lexora/examples/notes)
target_compile_definitions(lexora PRIVATE
  LEXORA_INSTALLED_EXAMPLE_DIR="${LEXORA_EXAMPLE_FROM_TOOL}/")
set_target_properties(LexoraPackageR LexoraPackageD PROPERTIES
  INSTALL_RPATH "$ORIGIN")

install(TARGETS LexoraPlatform LexoraPackageR LexoraPackageD
  EXPORT LexoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${LEXORA_INCLUDE_DIR})
install(TARGETS lexora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The example program beside the tool (lexora demo --window runs it) and, when built, the window
# backend beside the platform library, where LoadWidgetBackend looks for it.
set_target_properties(notes_example PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS notes_example RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET LexoraGtk)
  set_target_properties(LexoraGtk PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS LexoraGtk LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(DIRECTORY platform/vcl platform/ide DESTINATION ${LEXORA_INCLUDE_DIR}
  FILES_MATCHING PATTERN "*.h")
install(FILES runtime/QLexora.h runtime/ComponentTexts.h runtime/LanguageFile.h
  runtime/LanguageChoice.h runtime/LanguageChain.h runtime/PluralRules.h
  runtime/SwitchListeners.h
  designtime/QLexoraEditor.h
  DESTINATION ${LEXORA_INCLUDE_DIR})
install(DIRECTORY examples/notes DESTINATION ${CMAKE_INSTALL_DATADIR}/lexora/examples)
install(FILES docs/language-file-format.md docs/stored-form-format.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

install(EXPORT LexoraTargets NAMESPACE Lexora:: DESTINATION ${LEXORA_CMAKE_DIR})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LexoraConfig.cmake.in [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/LexoraTargets.cmake")
check_required_components(Lexora)
]=])
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/LexoraConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/LexoraConfig.cmake INSTALL_DESTINATION ${LEXORA_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LexoraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LexoraConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/LexoraConfigVersion.cmake DESTINATION ${LEXORA_CMAKE_DIR})

# The pkg-config file names its folders relative to where it is installed, so that it is right
# for the prefix given at install time and for a prefix moved elsewhere.
function(lexora_pc_folder variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}" PARENT_SCOPE)
  else()
    set(${variable} "\${prefix}/${folder}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(LEXORA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH LEXORA_PC_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" LEXORA_PC_PREFIX "\${pcfiledir}/${LEXORA_PC_PREFIX}")
endif()
lexora_pc_folder(LEXORA_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
lexora_pc_folder(LEXORA_PC_INCLUDEDIR "${LEXORA_INCLUDE_DIR}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/lexora.pc.in [=[
prefix=@LEXORA_PC_PREFIX@
libdir=@LEXORA_PC_LIBDIR@
includedir=@LEXORA_PC_INCLUDEDIR@

Name: lexora
Description: Run-time translation of desktop forms from language files
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lLexoraPackageR -lLexoraPlatform
Cflags: -I${includedir} -std=c++20
]=])
configure_file(${CMAKE_CURRENT_BINARY_DIR}/lexora.pc.in ${CMAKE_CURRENT_BINARY_DIR}/lexora.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lexora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
