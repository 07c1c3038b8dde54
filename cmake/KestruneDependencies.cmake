# Every outside library comes from the distribution's packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
# CMake 3.30 and later drop their own FindBoost; Boost's package files serve
# every CMake that takes the policy.
if(POLICY CMP0167)
  cmake_policy(SET CMP0167 NEW)
endif()
find_package(Boost 1.74 REQUIRED COMPONENTS thread chrono)
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(GSL REQUIRED IMPORTED_TARGET gsl)
find_package(JPEG REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(GLEW REQUIRED)

# The test frameworks only where tests or benchmarks are built.
kestrune_tests_enabled(tests_enabled)
if(tests_enabled)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
kestrune_benchmarks_enabled(benchmarks_enabled)
if(benchmarks_enabled)
  find_package(benchmark REQUIRED)
endif()

# OpenCV is a baseline for the benchmarks only. Debian's packages ship no CMake
# or pkg-config file for it, so the headers and the two libraries are found by
# hand; kestrune_opencv is the target a benchmark links.
if(benchmarks_enabled)
  find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
  find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
  find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
  add_library(kestrune_opencv INTERFACE)
  target_include_directories(kestrune_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
  target_link_libraries(kestrune_opencv INTERFACE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
endif()
