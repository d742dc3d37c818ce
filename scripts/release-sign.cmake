cmake_minimum_required(VERSION 3.25)
# Run by CPack for scripts/release.sh (CPACK_PRE_BUILD_SCRIPTS), after it has
# staged the zip's files and before it zips them: signs the staged zodado.exe
# with Authenticode, so that the zip, and every hash taken of it, holds the
# signed file. The build's own zodado.exe stays as it was built.
#
# From the environment: ZODADO_SIGN_PKCS12 (the certificate and key),
# ZODADO_SIGN_PASSWORD_FILE (read by osslsigncode itself: the password is on
# no command line), ZODADO_HOMEPAGE and ZODADO_SIGN_TIMESTAMP_URL (optional;
# release.sh has checked both and they hold no ";").
set(exe "${CPACK_TEMPORARY_DIRECTORY}/zodado.exe")
set(signed "${CPACK_TEMPORARY_DIRECTORY}/zodado.signed.exe")
set(optional)
if(NOT "$ENV{ZODADO_HOMEPAGE}" STREQUAL "")
  list(APPEND optional -i "$ENV{ZODADO_HOMEPAGE}")
endif()
if(NOT "$ENV{ZODADO_SIGN_TIMESTAMP_URL}" STREQUAL "")
  list(APPEND optional -ts "$ENV{ZODADO_SIGN_TIMESTAMP_URL}")
endif()
execute_process(COMMAND osslsigncode sign -pkcs12 "$ENV{ZODADO_SIGN_PKCS12}" -readpass "$ENV{ZODADO_SIGN_PASSWORD_FILE}"
                        -h sha256 -n Zodado ${optional} -in "${exe}" -out "${signed}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT EXISTS "${signed}")
  message(FATAL_ERROR "osslsigncode could not sign zodado.exe:\n${said}")
endif()
# The signed file keeps the mode the staged one had, as the zip records it.
file(CHMOD "${signed}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
file(RENAME "${signed}" "${exe}")
