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

file(GLOB tarnwick_repo_assets CONFIGURE_DEPENDS "${TARNWICK_ROOT}/assets/*")
list(FILTER tarnwick_repo_assets EXCLUDE REGEX "README")
list(APPEND tarnwick_asset_files ${tarnwick_repo_assets})

juce_add_binary_data(tarnwick_assets
  HEADER_NAME TarnwickAssets.h
  NAMESPACE TarnwickAssets
  SOURCES ${tarnwick_asset_files})
set_target_properties(tarnwick_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
