# Embedded resources: the editor's images, track icons, genre thumbnails, fonts and word list.
#
# The artwork, the thumbnails and the word list are made at build time by the project's own program
# brevonix_artwork (ui/resources/tools) from the file lists in ui/resources/tools/manifest; the fonts
# are Debian's Inter faces copied under the file names of the four faces they stand in for. Each group
# becomes a static library of JUCE's generated resource code, linked into the shared-code target.

find_package(PkgConfig REQUIRED)
pkg_check_modules(ARTWORK_DEPS REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2)

set(BREVONIX_RESOURCE_TOOLS "${CMAKE_CURRENT_SOURCE_DIR}/ui/resources/tools")
set(BREVONIX_MANIFEST_DIR "${BREVONIX_RESOURCE_TOOLS}/manifest")
set(BREVONIX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated-resources")
set(BREVONIX_INTER_DIR "/usr/share/fonts/opentype/inter")

foreach(face Inter-SemiBold Inter-Bold Inter-ExtraBold)
  if(NOT EXISTS "${BREVONIX_INTER_DIR}/${face}.otf")
    message(FATAL_ERROR "${BREVONIX_INTER_DIR}/${face}.otf is missing: run scripts/setup.sh (fonts-inter)")
  endif()
endforeach()

file(GLOB artwork_sources CONFIGURE_DEPENDS "${BREVONIX_RESOURCE_TOOLS}/*.cpp" "${BREVONIX_RESOURCE_TOOLS}/*.h")
add_executable(brevonix_artwork ${artwork_sources})
target_compile_features(brevonix_artwork PRIVATE cxx_std_17)
target_link_libraries(brevonix_artwork PRIVATE PkgConfig::ARTWORK_DEPS)

# Reads one manifest (one file name a line) into <out_var> as full paths below <folder>.
function(brevonix_read_manifest manifest folder out_var)
  file(STRINGS "${BREVONIX_MANIFEST_DIR}/${manifest}" names)
  set(paths)
  foreach(name IN LISTS names)
    list(APPEND paths "${BREVONIX_GENERATED_DIR}/${folder}/${name}")
  endforeach()
  set(${out_var} ${paths} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BREVONIX_MANIFEST_DIR}/${manifest}")
endfunction()

brevonix_read_manifest(images.txt images image_files)
brevonix_read_manifest(trackicons.txt trackicons trackicon_files)
brevonix_read_manifest(thumbnails.txt thumbnails thumbnail_files)
set(wordlist_file "${BREVONIX_GENERATED_DIR}/wordlist/5000_random_phrases.txt")
file(GLOB artwork_inputs CONFIGURE_DEPENDS "${BREVONIX_RESOURCE_TOOLS}/words/*.txt" "${BREVONIX_MANIFEST_DIR}/*.txt")

add_custom_command(
  OUTPUT ${image_files} ${trackicon_files} ${thumbnail_files} ${wordlist_file}
  COMMAND brevonix_artwork "${BREVONIX_MANIFEST_DIR}" "${BREVONIX_RESOURCE_TOOLS}/words"
          "${BREVONIX_INTER_DIR}" "${BREVONIX_GENERATED_DIR}"
  DEPENDS brevonix_artwork ${artwork_inputs}
  COMMENT "Drawing the editor's artwork, thumbnails and word list"
  VERBATIM)

# The four faces, under the file names whose resource names the code uses.
set(font_files)
foreach(pair "Inter-Bold:Nexa-Bold" "Inter-Bold:Wavehaus-128Bold" "Inter-ExtraBold:Wavehaus-158ExtraBold"
             "Inter-SemiBold:Wavehaus-95SemiBold")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  configure_file("${BREVONIX_INTER_DIR}/${source}.otf" "${BREVONIX_GENERATED_DIR}/fonts/${target}.otf" COPYONLY)
  list(APPEND font_files "${BREVONIX_GENERATED_DIR}/fonts/${target}.otf")
endforeach()

# Like juce_add_binary_data, but for files that are made during the build: the resource code is
# regenerated whenever one of the files changes.
function(brevonix_add_resource_group target namespace)
  set(files ${ARGN})
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/resource_code/${target}")
  file(MAKE_DIRECTORY "${folder}")
  list(LENGTH files count)
  set(outputs "${folder}/${namespace}.h")
  foreach(index RANGE 1 ${count})
    list(APPEND outputs "${folder}/BinaryData${index}.cpp")
  endforeach()
  string(REPLACE ";" "\n" listing "${files}")
  file(CONFIGURE OUTPUT "${folder}/input_file_list" CONTENT "${listing}\n")
  add_custom_command(OUTPUT ${outputs}
    COMMAND juce::juceaide binarydata "${namespace}" "${namespace}.h" "${folder}" "${folder}/input_file_list"
    DEPENDS "${folder}/input_file_list" ${files}
    VERBATIM)
  add_library(${target} STATIC ${outputs})
  target_include_directories(${target} INTERFACE "${folder}")
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

brevonix_add_resource_group(brevonix_images KXBinaryDataImages ${image_files})
brevonix_add_resource_group(brevonix_trackicons KXBinaryDataTrackIcons ${trackicon_files})
brevonix_add_resource_group(brevonix_thumbnails KXBinaryDataThumbnails ${thumbnail_files})
brevonix_add_resource_group(brevonix_fonts KXBinaryDataFonts ${font_files})
brevonix_add_resource_group(brevonix_wordlist KXBinaryDataWordList ${wordlist_file})

set(BREVONIX_RESOURCE_LIBRARIES brevonix_images brevonix_trackicons brevonix_thumbnails brevonix_fonts
    brevonix_wordlist)
