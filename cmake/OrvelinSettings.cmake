# Build settings of the program, checked here so that a bad value fails at
# configure time with a clear message instead of at start-up.

set(ORVELIN_APP_URL "https://app.orvelin.io/" CACHE STRING
    "The hosted application URL: an http or https URL whose path is /")
set(ORVELIN_IDENTIFIER "io.qel.orvelin" CACHE STRING
    "The application identifier: three labels, the last one orvelin")

if(NOT ORVELIN_APP_URL MATCHES "^https?://([A-Za-z0-9._~-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?/$")
  message(FATAL_ERROR
    "ORVELIN_APP_URL must be an http or https URL with a host and the path \"/\" "
    "(for example https://app.orvelin.io/ or http://127.0.0.1:8080/); got \"${ORVELIN_APP_URL}\"")
endif()
if(NOT ORVELIN_IDENTIFIER MATCHES "^[A-Za-z0-9-]+\\.[A-Za-z0-9-]+\\.orvelin$")
  message(FATAL_ERROR
    "ORVELIN_IDENTIFIER must be three dot-separated labels of letters, digits and \"-\", "
    "the last one \"orvelin\" (for example io.qel.orvelin); got \"${ORVELIN_IDENTIFIER}\"")
endif()
