# The Windows installer and the zip of the same files, made with cpack from
# the install rules: bin\swapster.exe, bin\swapster-batch.exe, the driver's
# manual swapster-batch.txt and LICENSE.txt. The installer is our own NSIS
# template (nsis/NSIS.template.in), named after its architecture, so that the
# 32- and 64-bit programs can be installed side by side.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Swapster)
set(CPACK_PACKAGE_VENDOR "Swapster developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Swapster)
include(${CMAKE_CURRENT_LIST_DIR}/LicensePage.cmake)
swapster_license_page(${PROJECT_SOURCE_DIR}/LICENSE swapster_page)
file(WRITE ${PROJECT_BINARY_DIR}/LicensePage.txt "${swapster_page}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/LicensePage.txt)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SWAPSTER_BITS 64)
    set(CPACK_SYSTEM_NAME win64)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
else()
    set(CPACK_SWAPSTER_BITS 32)
    set(CPACK_SYSTEM_NAME win32)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
# The name of the Start Menu shortcut and of the entry in the list of programs.
set(CPACK_NSIS_PACKAGE_NAME "Swapster (${CPACK_SWAPSTER_BITS}-bit)")
set(CPACK_NSIS_DISPLAY_NAME "${CPACK_NSIS_PACKAGE_NAME}")
# The key of the entry in the list of programs, one per architecture.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Swapster ${CPACK_SYSTEM_NAME}")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/app/Swapster.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/app/Swapster.ico)
set(CPACK_NSIS_URL_INFO_ABOUT ${SWAPSTER_HOMEPAGE})
set(CPACK_STRIP_FILES ON)
# cpack finds the template on the module path.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/nsis)
include(CPack)
