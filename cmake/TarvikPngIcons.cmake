# For a build without Qt's SVG module (Windows): the pictures of a resource file, rendered from
# their SVGs to PNGs at build time (rsvg-convert), in a resource of the same name and aliases, in
# place of the SVG one. Toolbar pictures at 48 px, the program's icon at 256 px, the rest at
# their natural size.
find_program(TARVIK_RSVG_CONVERT rsvg-convert REQUIRED)

function(tarvik_png_icons target qrc)
  get_target_property(sources ${target} SOURCES)
  list(REMOVE_ITEM sources ${qrc})
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
  get_filename_component(source_dir ${qrc} DIRECTORY)
  get_filename_component(name ${qrc} NAME_WE)
  file(READ ${qrc} text)
  string(REGEX MATCH "prefix=\"([^\"]*)\"" ignored "${text}")
  set(prefix ${CMAKE_MATCH_1})
  string(REGEX MATCHALL "<file alias=\"[^\"]+\">[^<]+</file>" files "${text}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/png-${name})
  set(entries "")
  set(pngs)
  foreach(file ${files})
    string(REGEX REPLACE "<file alias=\"([^\"]+)\">([^<]+)</file>" "\\1" alias "${file}")
    string(REGEX REPLACE "<file alias=\"([^\"]+)\">([^<]+)</file>" "\\2" svg "${file}")
    get_filename_component(stem ${svg} NAME_WE)
    if(stem STREQUAL "welcome")
      set(size)
    elseif(stem STREQUAL "tarvik")
      set(size -w 256 -h 256)
    else()
      set(size -w 48 -h 48)
    endif()
    set(png ${out}/${stem}.png)
    add_custom_command(OUTPUT ${png} COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${TARVIK_RSVG_CONVERT} ${size} -o ${png} ${source_dir}/${svg}
      DEPENDS ${source_dir}/${svg} VERBATIM)
    string(APPEND entries "    <file alias=\"${alias}\">${stem}.png</file>\n")
    list(APPEND pngs ${png})
  endforeach()
  file(WRITE ${out}/${name}.qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"${prefix}\">\n${entries}  </qresource>\n</RCC>\n")
  set(cpp ${out}/qrc_${name}.cpp)
  add_custom_command(OUTPUT ${cpp} COMMAND Qt6::rcc --name ${name} -o ${cpp} ${out}/${name}.qrc
    DEPENDS ${pngs} ${out}/${name}.qrc VERBATIM)
  set_source_files_properties(${cpp} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  target_sources(${target} PRIVATE ${cpp})
endfunction()
