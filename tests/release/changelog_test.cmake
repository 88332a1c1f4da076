# CHANGELOG.md has an entry for the project's version.
# Usage: cmake -DCHANGELOG=.../CHANGELOG.md -DVERSION=x.y.z -P changelog_test.cmake
file(READ "${CHANGELOG}" text)
string(FIND "${text}" "\n## [${VERSION}] - " at)
if(at EQUAL -1)
  message(FATAL_ERROR "${CHANGELOG} has no entry \"## [${VERSION}] - date\" for the project's version ${VERSION}")
endif()
