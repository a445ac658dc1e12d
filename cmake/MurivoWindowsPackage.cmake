# The Windows package: the program with everything it needs beside it, so that a user unpacks one folder
# and starts murivo.exe. `cmake --install` puts this set into the install prefix, and the `package` target
# (set up in the top-level CMakeLists.txt) packs the same set as murivo-<version>-windows-<processor>.zip,
# a folder of that name inside.
#
#   murivo.exe
#   Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll
#   platforms/qwindows.dll              the Windows platform plugin
#   styles/qwindowsvistastyle.dll       the native look
#   imageformats/qgif.dll qico.dll      GIF and icons (BMP and PNG are built into Qt Gui; JPEG files are
#                                       decoded by the libjpeg-turbo linked into murivo.exe)
#   libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll   the MinGW runtime (MinGW builds only)
#
# Qt looks for its plugins in these folders beside the executable, so no qt.conf is needed. Only the
# release DLLs are taken, and with --strip (which `package` uses) their symbols and debug sections go too.

# murivo_install_windows_runtime(target): installs the target and its runtime into the top of the prefix.
function(murivo_install_windows_runtime target)
  install(TARGETS ${target} RUNTIME DESTINATION .)

  set(files "")
  foreach(library Qt6::Core Qt6::Gui Qt6::Widgets)
    install(FILES "$<TARGET_FILE:${library}>" DESTINATION .)
    list(APPEND files "$<TARGET_FILE_NAME:${library}>")
  endforeach()
  foreach(entry platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin imageformats:QGifPlugin
                imageformats:QICOPlugin)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 plugin)
    if(NOT TARGET Qt6::${plugin})
      message(FATAL_ERROR "This Qt has no ${plugin}; Murivo needs it on Windows")
    endif()
    install(FILES "$<TARGET_FILE:Qt6::${plugin}>" DESTINATION ${folder})
    list(APPEND files "${folder}/$<TARGET_FILE_NAME:Qt6::${plugin}>")
  endforeach()

  if(MINGW)
    # The compiler knows where its own runtime DLLs are.
    foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "The MinGW runtime ${dll} was not found beside ${CMAKE_CXX_COMPILER}")
      endif()
      file(REAL_PATH "${path}" path)
      install(FILES "${path}" DESTINATION .)
      list(APPEND files "${dll}")
    endforeach()
  endif()

  # install(TARGETS) strips only our own executable; the DLLs copied beside it are stripped here.
  if(CMAKE_STRIP)
    foreach(file IN LISTS files)
      install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${CMAKE_INSTALL_PREFIX}/${file}\"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR \"Could not strip ${file}\")
  endif()
endif()")
    endforeach()
  endif()
endfunction()
