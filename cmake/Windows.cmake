# The Windows programs' version resource, the portable zip and the installer.
# Whichever of the two programs this build has goes into them.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(bits 64)
  set(nsis_target amd64-unicode)
else()
  set(bits 32)
  set(nsis_target x86-unicode)
endif()
set(QUELVARO_WINDOWS_PACKAGE_NAME quelvaro-${PROJECT_VERSION}-win${bits})

# program, description (what Task Manager shows)
set(program_table quelvaro "Quelvaro" quelvaro-cli "Quelvaro command line")
# Each program's lines in the read-me, in English and in Chinese. They are no
# items of the table, where a ";" in them would end the item.
set(readme_en_quelvaro "quelvaro.exe      the window: start it with a double click.")
set(readme_zh_quelvaro "quelvaro.exe      窗口程序，双击即可运行。")
set(readme_en_quelvaro-cli
    "quelvaro-cli.exe  the same for files and pipelines; `quelvaro-cli.exe --help` in a\n                  Command Prompt tells how.")
set(readme_zh_quelvaro-cli
    "quelvaro-cli.exe  命令行程序，用于文件和管道；在命令提示符中运行\n                  quelvaro-cli.exe --help 查看用法。")

set(QUELVARO_WINDOWS_PROGRAMS "")
set(program_lines_en "")
set(program_lines_zh "")
while(program_table)
  list(POP_FRONT program_table program description)
  if(NOT TARGET ${program})
    continue()
  endif()
  list(APPEND QUELVARO_WINDOWS_PROGRAMS ${program})
  set(QUELVARO_DESCRIPTION_${program} ${description})
  string(APPEND program_lines_en "${readme_en_${program}}\n")
  string(APPEND program_lines_zh "${readme_zh_${program}}\n")
  set(rc ${PROJECT_BINARY_DIR}/res/${program}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/version.rc.in ${rc} @ONLY)
  target_sources(${program} PRIVATE ${rc})
endwhile()

if(NOT QUELVARO_WINDOWS_PROGRAMS)
  return()
endif()

# The programs as they are shipped, without their symbols, and the read-me.
set(stage ${PROJECT_BINARY_DIR}/package/files)
set(readme ${PROJECT_BINARY_DIR}/package/README.txt)
# For Notepad: CR LF after every line, also those the programs' lines add.
configure_file(${PROJECT_SOURCE_DIR}/res/windows-readme.txt.in ${readme}.lf @ONLY)
file(READ ${readme}.lf text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${readme}.crlf "${text}")
configure_file(${readme}.crlf ${readme} COPYONLY)
set(stage_commands COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${stage})
set(shipped "")
foreach(program IN LISTS QUELVARO_WINDOWS_PROGRAMS)
  list(APPEND stage_commands COMMAND ${CMAKE_STRIP} -o ${stage}/${program}.exe
                                     $<TARGET_FILE:${program}>)
  list(APPEND shipped ${program}.exe)
endforeach()
list(APPEND stage_commands COMMAND ${CMAKE_COMMAND} -E copy ${readme} ${stage}/README.txt)
list(APPEND shipped README.txt)

set(QUELVARO_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${QUELVARO_WINDOWS_PACKAGE_NAME}.zip)
add_custom_command(
  OUTPUT ${QUELVARO_WINDOWS_ZIP}
  ${stage_commands}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${QUELVARO_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
          ${CMAKE_COMMAND} -E tar cf ${QUELVARO_WINDOWS_ZIP} --format=zip -- ${shipped}
  DEPENDS ${QUELVARO_WINDOWS_PROGRAMS} ${readme}
  COMMENT "Packing ${QUELVARO_WINDOWS_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${QUELVARO_WINDOWS_ZIP})

# The installer's Start-menu entry opens the window, so it needs the window.
find_program(QUELVARO_MAKENSIS makensis)
if(NOT TARGET quelvaro OR NOT QUELVARO_MAKENSIS)
  message(STATUS "No installer: it needs the window program and makensis (Debian: nsis)")
  return()
endif()
set(installer_name ${QUELVARO_WINDOWS_PACKAGE_NAME}-setup.exe)
set(install_files "")
set(uninstall_files "")
set(in_use_checks "")
foreach(file IN LISTS shipped)
  string(APPEND install_files "  File \"files\\${file}\"\n")
  string(APPEND uninstall_files "  Delete \"$INSTDIR\\${file}\"\n")
  if(file MATCHES "\\.exe$")
    string(APPEND in_use_checks "  !insertmacro WaitUntilClosed \"$INSTDIR\\${file}\"\n")
  endif()
endforeach()
set(nsi ${PROJECT_BINARY_DIR}/package/installer.nsi)
configure_file(${PROJECT_SOURCE_DIR}/res/installer.nsi.in ${nsi} @ONLY)
set(QUELVARO_WINDOWS_INSTALLER ${PROJECT_BINARY_DIR}/${installer_name})
add_custom_command(
  OUTPUT ${QUELVARO_WINDOWS_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/res/MAINICON.ico
          ${PROJECT_BINARY_DIR}/package/MAINICON.ico
  COMMAND ${QUELVARO_MAKENSIS} -V2 ${nsi}
  COMMAND ${CMAKE_COMMAND} -E rename ${PROJECT_BINARY_DIR}/package/${installer_name}
          ${QUELVARO_WINDOWS_INSTALLER}
  DEPENDS ${QUELVARO_WINDOWS_ZIP} ${nsi} ${PROJECT_SOURCE_DIR}/res/MAINICON.ico
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/package
  COMMENT "Making ${installer_name}"
  VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${QUELVARO_WINDOWS_INSTALLER})
