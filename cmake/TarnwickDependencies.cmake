# System libraries that Tarnwick links, all from Debian's packages
# (scripts/install-deps installs them).

pkg_check_modules(TARNWICK_PKG REQUIRED IMPORTED_TARGET
  flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib libcurl
  alsa freetype2 fontconfig
  taglib rubberband
  libavformat libavcodec libswresample libswscale libavutil
  libpulse x11 dbus-1)

find_package(nlohmann_json 3.11 CONFIG REQUIRED)
# The fast reader of the library file; nlohmann's parser stays the reference.
find_package(simdjson 3.0 CONFIG REQUIRED)
find_package(Threads REQUIRED)

add_library(tarnwick_system_libraries INTERFACE)
target_link_libraries(tarnwick_system_libraries INTERFACE
  PkgConfig::TARNWICK_PKG nlohmann_json::nlohmann_json simdjson::simdjson Threads::Threads ${CMAKE_DL_LIBS})
