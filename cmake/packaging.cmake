# What `cmake --install` puts where, and the Debian package that `cpack` makes of it.
include(GNUInstallDirs)

install(TARGETS fasplice RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/fasplice.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/fasplice.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME fasplice)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fasplice)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fasplice developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "replace, insert or delete a stretch of residues in a FASTA file")
# cpack indents each line as Debian's control format wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "fasplice cuts the first record of a FASTA file at two positions and puts the first record
of another FASTA file into the gap. It reads large files by position through a .fai index and
replaces its output, even the input itself, only once the new file is complete.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A program linked with -static needs no shared library; any other gets its dependencies from
# dpkg-shlibdeps (package dpkg-dev).
if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "(^| )-static( |$)")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
