# Install layout (FHS under the prefix): programs in bin/, every library of ours and the host's
# modules in lib/brivel/, data in share/brivel/. Programs find their libraries through a relative
# RPATH, so a prefix can be moved and nothing refers to the build folder.
#
# Components, one Debian package each: appserver (the server and its admin commands), desktop
# (host, screen modules, outside libraries), tools (brivel-client, brivel-docsim) and common (the
# libraries more than one of them loads).

set(BRIVEL_INSTALL_LIBDIR lib/brivel)
set(BRIVEL_INSTALL_DATADIR share/brivel)

set(BRIVEL_PROGRAMS_appserver brivel-appserver)
set(BRIVEL_PROGRAMS_desktop brivel)
set(BRIVEL_PROGRAMS_tools brivel-client brivel-docsim)
set(BRIVEL_LIBRARIES_common brivel_rtl brivel_docservice)
set(BRIVEL_LIBRARIES_desktop brivel_platform brivel_db brivel_report brivel_mail brivel_office KGnLgpav KGnWebse
    Derlin Halvet Quenlar Solmex Vintaro)

foreach(component appserver desktop tools)
  foreach(program IN LISTS BRIVEL_PROGRAMS_${component})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${BRIVEL_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION bin COMPONENT ${component})
  endforeach()
endforeach()
foreach(component common desktop)
  foreach(library IN LISTS BRIVEL_LIBRARIES_${component})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${BRIVEL_INSTALL_LIBDIR} COMPONENT ${component})
  endforeach()
endforeach()

# The screens' help pages (copied into the install root's Ayuda/ on a desktop).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/help/ DESTINATION ${BRIVEL_INSTALL_DATADIR}/help COMPONENT desktop)
