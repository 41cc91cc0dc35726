# ORVEX_SANITIZE: "" | "address,undefined" | "thread"
set(ORVEX_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(ORVEX_SANITIZE)
  add_compile_options(-fsanitize=${ORVEX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORVEX_SANITIZE})
endif()
