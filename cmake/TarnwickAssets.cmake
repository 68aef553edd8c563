# Embedded data: the JetBrains Mono faces come from Debian's fonts-jetbrains-mono,
# read at build time, never copied into the tree.

set(TARNWICK_FONT_DIR "/usr/share/fonts/truetype/jetbrains-mono" CACHE PATH
  "Folder holding JetBrainsMono-Regular.ttf, -Medium.ttf and -Bold.ttf")

# The interface symbols JetBrains Mono lacks (☼ ☽ ⌫ ↩ ∓ …) are drawn from
# DejaVu Sans Mono, from Debian's fonts-dejavu-core.
set(TARNWICK_SYMBOL_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH
  "Folder holding DejaVuSansMono.ttf and DejaVuSansMono-Bold.ttf")

set(tarnwick_asset_files
  "${TARNWICK_FONT_DIR}/JetBrainsMono-Regular.ttf"
  "${TARNWICK_FONT_DIR}/JetBrainsMono-Medium.ttf"
  "${TARNWICK_FONT_DIR}/JetBrainsMono-Bold.ttf"
  "${TARNWICK_SYMBOL_FONT_DIR}/DejaVuSansMono.ttf"
  "${TARNWICK_SYMBOL_FONT_DIR}/DejaVuSansMono-Bold.ttf")

foreach(asset IN LISTS tarnwick_asset_files)
  if(NOT EXISTS "${asset}")
    message(FATAL_ERROR "Missing asset ${asset}: run scripts/install-deps")
  endif()
endforeach()

# The licence texts of the About window: the copyright file of each Debian
# package whose code or data the program uses, read at build time. Each entry
# is the asset's name and its packages ("+" joins packages shown as one text).
set(tarnwick_licence_sources
  "rubberband=librubberband-dev"
  "juce=juce-modules-source"
  "taglib=libtag1-dev"
  "nlohmann-json=nlohmann-json3-dev"
  "simdjson=libsimdjson-dev"
  "ffmpeg=libavcodec-dev"
  "pulseaudio=libpulse-dev"
  "jetbrains-mono=fonts-jetbrains-mono"
  "dejavu=fonts-dejavu-core"
  "curl=libcurl4-openssl-dev"
  "flac=libflac-dev"
  "ogg-vorbis=libogg-dev+libvorbis-dev"
  "libpng=libpng-dev"
  "libjpeg-turbo=libjpeg62-turbo-dev"
  "zlib=zlib1g-dev"
  "freetype=libfreetype-dev"
  "fontconfig=libfontconfig-dev"
  "alsa=libasound2-dev"
  "xlib=libx11-dev")
set(TARNWICK_LICENCE_DOC_DIR "/usr/share/doc" CACHE PATH
  "Folder holding the Debian packages' PACKAGE/copyright files")

set(tarnwick_licence_dir "${CMAKE_BINARY_DIR}/licences")
foreach(entry IN LISTS tarnwick_licence_sources)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 packages)
  string(REPLACE "+" ";" packages "${packages}")
  set(text "")
  foreach(package IN LISTS packages)
    set(copyright "${TARNWICK_LICENCE_DOC_DIR}/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "Missing licence text ${copyright}: run scripts/install-deps")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${copyright}")
    file(READ "${copyright}" part)
    if(NOT text STREQUAL "")
      string(APPEND text "\n\n")
    endif()
    string(APPEND text "${part}")
  endforeach()
  # Written through a copy that changes only with the text, so that configuring
  # again does not rebuild the embedded data.
  file(WRITE "${tarnwick_licence_dir}/licence-${name}.txt.new" "${text}")
  configure_file("${tarnwick_licence_dir}/licence-${name}.txt.new" "${tarnwick_licence_dir}/licence-${name}.txt" COPYONLY)
  list(APPEND tarnwick_asset_files "${tarnwick_licence_dir}/licence-${name}.txt")
endforeach()

file(GLOB tarnwick_repo_assets CONFIGURE_DEPENDS "${TARNWICK_ROOT}/assets/*")
list(FILTER tarnwick_repo_assets EXCLUDE REGEX "README")
list(APPEND tarnwick_asset_files ${tarnwick_repo_assets})

juce_add_binary_data(tarnwick_assets
  HEADER_NAME TarnwickAssets.h
  NAMESPACE TarnwickAssets
  SOURCES ${tarnwick_asset_files})
set_target_properties(tarnwick_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
