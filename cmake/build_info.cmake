# Script (cmake -P), run at every build: writes the header `squelm --version` prints from. It holds the
# project version, `git describe` of the source when it is a git checkout, and the WebGPU package in
# use as package-lock.json pins it. The header is replaced only when its text changes, so an unchanged
# checkout rebuilds nothing.
#   -DOUTPUT=header -DVERSION=x.y.z -DSOURCE_DIR=dir -DGIT=git-or-empty -DLOCK=package-lock.json
#   -DPACKAGE_DIR=node_modules/<package>
cmake_minimum_required(VERSION 3.25)

set(git_description "")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  # Optional locks off: describe --dirty would otherwise refresh the index and could collide with a
  # commit made at the same moment.
  set(ENV{GIT_OPTIONAL_LOCKS} 0)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --always --dirty
    OUTPUT_VARIABLE git_description OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    set(git_description "")
  endif()
endif()

get_filename_component(package "${PACKAGE_DIR}" NAME)
set(package_version "")
if(EXISTS "${LOCK}")
  file(READ "${LOCK}" lock)
  string(JSON package_version ERROR_VARIABLE lock_error GET "${lock}" packages "node_modules/${package}" version)
  if(lock_error)
    set(package_version "")
  endif()
endif()
# The package's own metadata names the implementation it was built from.
set(implementation "")
if(EXISTS "${PACKAGE_DIR}/package.json")
  file(READ "${PACKAGE_DIR}/package.json" manifest)
  string(JSON keyword_count ERROR_VARIABLE manifest_error LENGTH "${manifest}" keywords)
  if(NOT manifest_error AND keyword_count GREATER 0)
    math(EXPR last "${keyword_count} - 1")
    foreach(i RANGE ${last})
      string(JSON keyword GET "${manifest}" keywords ${i})
      if(keyword STREQUAL "dawn")
        set(implementation "Dawn")
      endif()
    endforeach()
  endif()
endif()

foreach(value IN ITEMS git_description package package_version implementation)
  string(REPLACE "\\" "\\\\" ${value} "${${value}}")
  string(REPLACE "\"" "\\\"" ${value} "${${value}}")
endforeach()

set(text "// Made at build time by cmake/build_info.cmake; not part of the source tree.
#pragma once

namespace squelm::build_info {

inline constexpr const char* kVersion = \"${VERSION}\";
inline constexpr const char* kGitDescription = \"${git_description}\";  // empty outside a git checkout
inline constexpr const char* kWebGpuPackage = \"${package}\";
inline constexpr const char* kWebGpuPackageVersion = \"${package_version}\";  // empty when the lock file lacks it
inline constexpr const char* kWebGpuImplementation = \"${implementation}\";  // empty when the package does not say

}  // namespace squelm::build_info
")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
