# System libraries, all from Debian packages (see tools/install-deps.sh).
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

pkg_check_modules(TAMBERON_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(TAMBERON_OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(TAMBERON_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(TAMBERON_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

add_library(tamberon::fftw3f ALIAS PkgConfig::TAMBERON_FFTW3F)
add_library(tamberon::cblas ALIAS PkgConfig::TAMBERON_OPENBLAS)
add_library(tamberon::sndfile ALIAS PkgConfig::TAMBERON_SNDFILE)
add_library(tamberon::codecs ALIAS PkgConfig::TAMBERON_CODECS)
