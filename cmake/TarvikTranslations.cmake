# The translation template of our own texts (see tools/common/LocalText.h): every
# translate("Context", "...") and QT_TRANSLATE_NOOP("Context", "...") of the command-line programs,
# collected by lupdate into build/translations/tarvik.ts. A translator copies it to
# tarvik_LANGUAGE.ts and translates it; its .qm file goes to share/tarvik/translations.
if(NOT TARGET Qt6::lupdate)
  message(STATUS "Qt Linguist tools not found (Debian qt6-tools-dev, qt6-l10n-tools): no translation template")
  return()
endif()
file(GLOB translated_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/*.cpp ${PROJECT_SOURCE_DIR}/tools/common/commandline/*.cpp ${PROJECT_SOURCE_DIR}/host/main.cpp
  ${PROJECT_SOURCE_DIR}/src/app/main.cpp)
set(translation_template ${CMAKE_BINARY_DIR}/translations/tarvik.ts)
add_custom_command(OUTPUT ${translation_template}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/translations
  COMMAND Qt6::lupdate -silent -no-obsolete -locations none -source-language en ${translated_sources}
          -ts ${translation_template}
  DEPENDS ${translated_sources} VERBATIM)
add_custom_target(translation_template ALL DEPENDS ${translation_template})
