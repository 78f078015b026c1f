# The Debian package: what it installs besides the programs (manual pages, bash completion,
# copyright and changelog) and CPack's DEB generator. `./quorvane.sh package` builds the target
# quorvane_package_contents and runs cpack, which writes build/quorvane_<version>_<arch>.deb.
include(GNUInstallDirs)

set(QUORVANE_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${QUORVANE_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^quorvane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for version "
                      "${PROJECT_VERSION}: ${changelog_head}")
endif()
# The manual pages name the version in their title line; a new version must be written there too.
foreach(page quorvane-cli.1 quorvane.1)
  file(STRINGS ${CMAKE_SOURCE_DIR}/docs/man/${page} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"Quorvane ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "docs/man/${page} does not name version ${PROJECT_VERSION}: ${title}")
  endif()
endforeach()

# Debian wants manual pages and the changelog compressed, with no name or time in the gzip
# header, so that the same source gives the same bytes.
find_program(QUORVANE_GZIP gzip REQUIRED)
set(package_files_dir ${CMAKE_BINARY_DIR}/package-files)
set(compressed_files)
function(quorvane_gzip source name)
  set(output ${package_files_dir}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${package_files_dir}/${name}
    COMMAND ${QUORVANE_GZIP} -9nf ${package_files_dir}/${name}
    DEPENDS ${source}
    VERBATIM)
  set(compressed_files ${compressed_files} ${output} PARENT_SCOPE)
endfunction()

quorvane_gzip(${CMAKE_SOURCE_DIR}/docs/man/quorvane-cli.1 quorvane-cli.1)
install(FILES ${package_files_dir}/quorvane-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET quorvane)
  quorvane_gzip(${CMAKE_SOURCE_DIR}/docs/man/quorvane.1 quorvane.1)
  install(FILES ${package_files_dir}/quorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
quorvane_gzip(${QUORVANE_CHANGELOG} changelog)
install(FILES ${package_files_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane RENAME copyright)
install(FILES ${CMAKE_SOURCE_DIR}/cli/quorvane-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvane-cli)

# Everything the install rules take; cpack itself builds nothing.
add_custom_target(quorvane_package_contents ALL DEPENDS ${compressed_files})
add_dependencies(quorvane_package_contents quorvane-cli)
if(TARGET quorvane)
  add_dependencies(quorvane_package_contents quorvane)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "The Quorvane developers <quorvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline batch converter between office formats and PDF")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane converts documents without a network, in batches: raster images (JPEG,
PNG, WEBP, TIFF, BMP) and Word and Excel documents become PDF files, and PDF
files become DOCX documents (their text lines) or XLSX workbooks (their ruled
tables). An output is written completely or not at all.

It comes as a desktop window (quorvane) and as a command line for scripts and
large batches (quorvane-cli). Word and Excel documents are converted through
LibreOffice, which is recommended; the other conversions work without it.
On request, the text of scanned PDF pages is read with Tesseract.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

# A native package: the version alone, no Debian revision.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependency that the shlibs file of the package shipping `file` gives for `soname`
# ("libarchive13 (>= 3.6.2)"), or nothing when dpkg does not know the file.
function(quorvane_shlibs_depend out soname file)
  set(${out} "" PARENT_SCOPE)
  # dpkg may have recorded the file under /lib while the path found is under /usr/lib.
  file(REAL_PATH "${file}" real_file)
  get_filename_component(folder "${file}" DIRECTORY)
  set(candidates "${real_file}" "${folder}/${soname}")
  foreach(candidate IN LISTS candidates)
    if(candidate MATCHES "^/usr(/lib/.*)")
      list(APPEND candidates "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(owner "")
  foreach(candidate IN LISTS candidates)
    # "libarchive13:amd64: /usr/lib/x86_64-linux-gnu/libarchive.so.13.6.2"
    execute_process(COMMAND ${QUORVANE_DPKG_QUERY} -S "${candidate}" OUTPUT_VARIABLE found
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND found MATCHES "^([^,: ]+(:[^,: ]+)?)[,:]")
      set(owner "${CMAKE_MATCH_1}")
      break()
    endif()
  endforeach()
  if(NOT owner)
    return()
  endif()
  execute_process(COMMAND ${QUORVANE_DPKG_QUERY} --control-show "${owner}" shlibs
                  OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    return()
  endif()
  # The shlibs key of a soname, as dpkg splits it: "libarchive.so.13" is "libarchive 13",
  # "libfoo-1.2.so" is "libfoo 1.2".
  if(soname MATCHES "^(.*)\\.so\\.(.*)$")
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  elseif(soname MATCHES "^(.*)-([0-9].*)\\.so$")
    set(key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  else()
    return()
  endif()
  string(LENGTH "${key}" key_length)
  string(REPLACE "\n" ";" lines "${shlibs}")
  foreach(line IN LISTS lines)
    string(FIND "${line}" "${key}" at)
    if(at EQUAL 0)
      string(SUBSTRING "${line}" ${key_length} -1 depend)
      set(${out} "${depend}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# dpkg-shlibdeps finds the libraries the programs link with, but not those the engine opens by
# name when first needed (Tesseract, libarchive, libxlsxwriter). For each of these the package
# depends as the shlibs file of the package that ships it says: the version that dpkg-shlibdeps
# would take from a symbols file, where there is one, may be older, never newer.
function(quorvane_opened_library_depends out)
  find_program(QUORVANE_DPKG_QUERY dpkg-query)
  get_property(libraries GLOBAL PROPERTY QUORVANE_OPENED_LIBRARIES)
  set(depends "")
  foreach(library IN LISTS libraries)
    string(REPLACE "|" ";" fields "${library}")
    list(GET fields 1 soname)
    list(GET fields 2 file)
    set(depend "")
    if(QUORVANE_DPKG_QUERY)
      quorvane_shlibs_depend(depend "${soname}" "${file}")
    endif()
    if(depend)
      list(APPEND depends "${depend}")
    else()
      message(WARNING "dpkg knows no package that ships ${file} with a shlibs entry for "
                      "${soname}: a Debian package built here will not depend on it")
    endif()
  endforeach()
  string(JOIN ", " joined ${depends})
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
quorvane_opened_library_depends(CPACK_DEBIAN_PACKAGE_DEPENDS)
# Only Word and Excel documents need LibreOffice (driven through python3-uno); its fonts stand in
# for the Office fonts, and DejaVu Sans for the window's Segoe UI. The text recognition of
# --ocr reads English with tesseract-ocr-eng, and finds which way up a scanned image stands with
# tesseract-ocr-osd.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libreoffice-writer-nogui | libreoffice-writer"
  "libreoffice-calc-nogui | libreoffice-calc"
  python3-uno
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-dejavu-core
  tesseract-ocr-eng tesseract-ocr-osd)

# Every time stamp in the package is the date of the newest changelog entry, unless the builder
# sets SOURCE_DATE_EPOCH; cpack reads this file when it runs.
set(CPACK_PROJECT_CONFIG_FILE ${package_files_dir}/source_date_epoch.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND dpkg-parsechangelog -l \"${QUORVANE_CHANGELOG}\" -STimestamp
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} \"\${epoch}\")
endif()
")

# The folders that the install creates on its way take the umask of whoever runs cpack (with
# umask 077, /usr/share/doc/quorvane would be unreadable to users once installed).
set(CPACK_PRE_BUILD_SCRIPTS ${package_files_dir}/folder_permissions.cmake)
file(WRITE ${CPACK_PRE_BUILD_SCRIPTS} "\
file(CHMOD_RECURSE \"\${CPACK_TEMPORARY_INSTALL_DIRECTORY}\" DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
")

include(CPack)
