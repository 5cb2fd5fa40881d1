# Every outside library comes from Debian's packages (scripts/bootstrap installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Protobuf REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Drawing: OpenGL ES 3.0 through EGL (Mesa's drivers), windows through SDL2; the window test drives X
# itself (Xlib and the XTest extension).
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xtst)

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(corvix_stb INTERFACE)
target_include_directories(corvix_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# The Lua modules are linked statically into the host against LuaJIT's headers (their .pc files name the
# stock Lua 5.1 package, which the host does not use).
find_library(LUA_CJSON_LIBRARY NAMES liblua5.1-cjson.a REQUIRED)
find_library(LUA_LPEG_LIBRARY NAMES liblua5.1-lpeg.a REQUIRED)
add_library(corvix_lua_modules INTERFACE)
target_link_libraries(corvix_lua_modules INTERFACE ${LUA_CJSON_LIBRARY} ${LUA_LPEG_LIBRARY} PkgConfig::LUAJIT)
