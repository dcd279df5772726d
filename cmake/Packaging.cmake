# Installation and packages. One folder holds orlavinth, nolt and sherpa-onnx's two shared objects: orlavinth finds
# the libraries beside itself through its RUNPATH ($ORIGIN) and nolt beside itself, and the front end is inside
# orlavinth, so the folder runs wherever it lies. Two layouts of it:
#  - the default install: <prefix>/lib/orlavinth/ with the link <prefix>/bin/orlavinth, and under <prefix>/share the
#    desktop entry (with the orlavinth:// handler), the icons and the licence texts. The .deb is this under /usr.
#  - the component "release", left out of a plain install: the folder alone, with the licence texts inside. The
#    release archive the updater installs is this under one top-level folder, plain files and folders only.
# `cpack` in the build folder writes both into <build>/packages; scripts/release signs the archive and writes its
# feed entry.
set(ORLAVINTH_APP_DIR lib/orlavinth)
set(_packaging ${CMAKE_BINARY_DIR}/packaging)
set_target_properties(orlavinth PROPERTIES INSTALL_RPATH "$ORIGIN")

# The licence texts: Orlavinth's own (a LICENSE file at the top of the sources, when there is one), then the
# engines' as scripts/setup keeps them from their packages.
set(_licence_parts "${CMAKE_SOURCE_DIR}/LICENSE|Orlavinth")
foreach(_engine llama.cpp whisper.cpp sherpa-onnx)
  list(APPEND _licence_parts "${ORLAVINTH_ENGINES_DIR}/licenses/${_engine}|${_engine}")
endforeach()
set(_copyright "Orlavinth ${PROJECT_VERSION}\n\nThe programs include llama.cpp and whisper.cpp (built in), and \
sherpa-onnx with ONNX Runtime (the two shared objects beside them). Their licences follow.\n")
foreach(_part IN LISTS _licence_parts)
  string(REPLACE "|" ";" _part "${_part}")
  list(GET _part 0 _file)
  list(GET _part 1 _name)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_file})
  if(EXISTS ${_file})
    file(READ ${_file} _text)
    string(APPEND _copyright "\n${_name}\n\n${_text}")
    if(_text MATCHES "^Apache-2.0")
      string(APPEND _copyright "The text of the Apache License 2.0 is in /usr/share/common-licenses/Apache-2.0 on \
Debian systems.\n")
    endif()
  elseif(NOT _name STREQUAL "Orlavinth")
    message(WARNING "${_file} is missing: run scripts/setup to collect the engines' licence texts")
  endif()
endforeach()
file(WRITE ${_packaging}/copyright.new "${_copyright}")
file(COPY_FILE ${_packaging}/copyright.new ${_packaging}/copyright ONLY_IF_DIFFERENT)

# The icons, drawn by the same code as the window icon.
add_executable(icon_png ${CMAKE_SOURCE_DIR}/cmake/icon_png.cpp)
set_target_properties(icon_png PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_include_directories(icon_png PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(icon_png PRIVATE PkgConfig::GTK)
orlavinth_warnings(icon_png)
set(_icons)
foreach(_size 32 128 256)
  set(_icon ${_packaging}/icons/${_size}x${_size}/com.orlavinth.app.png)
  add_custom_command(OUTPUT ${_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_packaging}/icons/${_size}x${_size}
    COMMAND icon_png ${_size} ${_icon}
    DEPENDS icon_png
    VERBATIM)
  list(APPEND _icons ${_icon})
  install(FILES ${_icon} DESTINATION share/icons/hicolor/${_size}x${_size}/apps COMPONENT system)
endforeach()
add_custom_target(orlavinth_icons DEPENDS ${_icons})
# Built with the program, so that a build of it alone can be installed.
add_dependencies(orlavinth orlavinth_icons)

# The installation folder, in both layouts. The sherpa-onnx libraries come with their symbol tables: a stripping
# install (cpack's) strips them as it strips our programs.
set(_sherpa_names libsherpa-onnx-c-api.so libonnxruntime.so)
list(TRANSFORM _sherpa_names PREPEND ${ORLAVINTH_SHERPA_DIR}/ OUTPUT_VARIABLE _sherpa_libs)
function(orlavinth_install_folder dir component)
  install(TARGETS orlavinth nolt RUNTIME DESTINATION ${dir} COMPONENT ${component} ${ARGN})
  install(FILES ${_sherpa_libs} DESTINATION ${dir} COMPONENT ${component} ${ARGN})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(_lib ${_sherpa_names})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/\${_lib}\" COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT ${component} ${ARGN})
endfunction()
orlavinth_install_folder(${ORLAVINTH_APP_DIR} system)
orlavinth_install_folder(. release EXCLUDE_FROM_ALL)
install(FILES ${_packaging}/copyright DESTINATION . COMPONENT release EXCLUDE_FROM_ALL)

# The system layout's link on the PATH, desktop entry and licence texts.
file(CREATE_LINK ../${ORLAVINTH_APP_DIR}/orlavinth ${_packaging}/orlavinth SYMBOLIC)
install(FILES ${_packaging}/orlavinth DESTINATION bin COMPONENT system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.orlavinth.app.desktop DESTINATION share/applications
  COMPONENT system)
install(FILES ${_packaging}/copyright ${_packaging}/changelog.gz DESTINATION share/doc/orlavinth COMPONENT system)

# Packages.
set(ORLAVINTH_PACKAGE_MAINTAINER "Orlavinth <packages@example.org>" CACHE STRING
  "Maintainer field of the .deb (name and e-mail address of whoever builds it)")
# A Debian package carries a changelog; this one has an entry for its version, dated when the build was configured
# (or at SOURCE_DATE_EPOCH).
string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${_packaging}/changelog.new "orlavinth (${PROJECT_VERSION}) stable; urgency=medium

  * Orlavinth ${PROJECT_VERSION}.

 -- ${ORLAVINTH_PACKAGE_MAINTAINER}  ${_date}
")
file(COPY_FILE ${_packaging}/changelog.new ${_packaging}/changelog ONLY_IF_DIFFERENT)
execute_process(COMMAND gzip -9nkf ${_packaging}/changelog COMMAND_ERROR_IS_FATAL ANY)

set(CPACK_PACKAGE_NAME orlavinth)
set(CPACK_PACKAGE_VENDOR Orlavinth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local-first desktop transcription")
set(CPACK_PACKAGE_DESCRIPTION "Orlavinth turns speech into text on your own computer. Record the
microphone, capture what the computer plays, or import audio and video files
and media links, and get transcripts with time stamps, speaker labels,
translation and summaries. Global hot keys dictate into any program.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${_packaging}/CPackLayouts.cmake)
configure_file(${CMAKE_SOURCE_DIR}/packaging/CPackLayouts.cmake.in ${_packaging}/CPackLayouts.cmake @ONLY)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORLAVINTH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries come from dpkg-shlibdeps; by hand only what it cannot see: the programs the app runs (ffmpeg, and
# xdg-open where GIO cannot open a link), and the fonts without which the Chinese, Japanese and Hindi labels of the
# interface are blank.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk, fonts-noto-core | fonts-lohit-deva")
include(CPack)
