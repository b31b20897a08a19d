# Debian packages the build links against (installed by scripts/setup).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem thread iostreams date_time system)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# SQLite is linked from Debian's archive (built position-independent), so the
# plug-in bundle carries a private copy with hidden symbols: the process-wide
# SQLite settings it makes (the log hook) belong to that copy and leave with
# the bundle when a host unloads it, whatever SQLite the host itself loads.
find_library(SQLITE3_ARCHIVE NAMES libsqlite3.a HINTS ${SQLITE3_LIBRARY_DIRS} REQUIRED)
add_library(velorin_sqlite3 STATIC IMPORTED GLOBAL)
set_target_properties(velorin_sqlite3 PROPERTIES IMPORTED_LOCATION ${SQLITE3_ARCHIVE}
                      INTERFACE_LINK_LIBRARIES "m;${CMAKE_DL_LIBS};Threads::Threads")
if(SQLITE3_INCLUDE_DIRS)
  set_target_properties(velorin_sqlite3 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SQLITE3_INCLUDE_DIRS}")
endif()
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
# The wave analysis transforms in double precision.
pkg_check_modules(FFTW3 REQUIRED IMPORTED_TARGET fftw3)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
pkg_check_modules(GIG REQUIRED IMPORTED_TARGET gig)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
# The platform drawing context of editors.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
# Text metrics of the dialogs (DejaVu Sans from fonts-dejavu-core).
pkg_check_modules(FREETYPE2 REQUIRED IMPORTED_TARGET freetype2)
# Editor text: FreeType faces drawn through cairo-ft.
pkg_check_modules(CAIROFT REQUIRED IMPORTED_TARGET cairo-ft freetype2)
# The editor's window on X11.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# Cursors drawn from skin graphics (ARGB cursors).
pkg_check_modules(XCURSOR REQUIRED IMPORTED_TARGET xcursor)
# The desktop's services over the session bus (the file chooser portal, the
# file manager's ShowItems), through sd-bus.
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
find_package(ZLIB REQUIRED)
# MessagePack maps inside NKS files (header-only; target msgpackc-cxx).
find_package(msgpack CONFIG REQUIRED)
# Golden images and bitmap graphics.
find_package(PNG REQUIRED)
if(VELORIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VELORIN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
