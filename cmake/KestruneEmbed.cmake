# Enciphered stored texts of the library, and its shader texts.
#
# The key is a build setting; the library holds it only scrambled in a key
# store, which hides it from a casual look at the binary and protects nothing.
# It is written to a file in the build tree for the encipher tool, so that it
# appears in no command line and no build log.
set(KESTRUNE_RESOURCE_KEY "0x258a18c87666db5aae4ab6132c101f7a" CACHE STRING
  "Key of the library's stored texts: 32 hexadecimal digits, optionally after 0x")
mark_as_advanced(KESTRUNE_RESOURCE_KEY)
if(NOT KESTRUNE_RESOURCE_KEY MATCHES "^(0x)?[0-9a-fA-F]+$")
  message(FATAL_ERROR "KESTRUNE_RESOURCE_KEY must be 32 hexadecimal digits, optionally after 0x")
endif()
string(REGEX REPLACE "^0x" "" kestrune_key_digits "${KESTRUNE_RESOURCE_KEY}")
string(LENGTH "${kestrune_key_digits}" kestrune_key_length)
if(NOT kestrune_key_length EQUAL 32)
  message(FATAL_ERROR "KESTRUNE_RESOURCE_KEY must be 32 hexadecimal digits, optionally after 0x")
endif()
unset(kestrune_key_digits)
unset(kestrune_key_length)

set(KESTRUNE_KEY_FILE ${CMAKE_BINARY_DIR}/resource-key/key.txt)
file(CONFIGURE OUTPUT ${KESTRUNE_KEY_FILE} CONTENT "${KESTRUNE_RESOURCE_KEY}\n" @ONLY)

# Rotation of the scrambled key text in the key store.
set(KESTRUNE_KEY_ROTATION_START 11)
set(KESTRUNE_KEY_ROTATION_STEP 7)

function(kestrune_generated_dir target out)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(${out} ${binary_dir}/generated PARENT_SCOPE)
endfunction()

# The target that compiles the generated sources: an interface target that
# links the library's objects (kestrune_objects, kestrune_base ...) stands for
# the library's base layer, whose objects every library target links.
function(kestrune_embedding_target target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" AND TARGET kestrune_base_objects)
    set(${out} kestrune_base_objects PARENT_SCOPE)
  else()
    set(${out} ${target} PARENT_SCOPE)
  endif()
endfunction()

# kestrune_embed_key_store(<target>)
# Adds the generated source of OxelCryptography::builtinKeyStore() to the target.
function(kestrune_embed_key_store target)
  kestrune_embedding_target(${target} target)
  kestrune_generated_dir(${target} dir)
  set(source ${dir}/core/BuiltinKeyStore.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/core
    COMMAND kestrune_encipher key-store ${KESTRUNE_KEY_FILE}
      ${KESTRUNE_KEY_ROTATION_START} ${KESTRUNE_KEY_ROTATION_STEP} ${source}
    DEPENDS kestrune_encipher ${KESTRUNE_KEY_FILE}
    COMMENT "Generating the key store"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()

# kestrune_embed_file(<target> StoredResources|Shaders NAME <symbol> FILE <file>)
# Writes generated/<kind>/<symbol>.h and .cpp with kestrune_encipher at build
# time and adds them to the target: an enciphered stored text, or a shader
# text as it stands.
function(kestrune_embed_file target kind)
  cmake_parse_arguments(E "" "NAME;FILE" "" ${ARGN})
  if(NOT E_NAME OR NOT E_FILE)
    message(FATAL_ERROR "embedding into ${target}: NAME and FILE are required")
  endif()
  if(kind STREQUAL "StoredResources")
    set(arguments resource ${KESTRUNE_KEY_FILE} ${E_FILE} ${E_NAME})
    set(depends ${KESTRUNE_KEY_FILE})
    set(comment "Enciphering ${E_FILE}")
  else()
    set(arguments shader ${E_FILE} ${E_NAME})
    set(depends)
    set(comment "Embedding ${E_FILE}")
  endif()
  kestrune_embedding_target(${target} target)
  kestrune_generated_dir(${target} dir)
  set(header ${dir}/${kind}/${E_NAME}.h)
  set(source ${dir}/${kind}/${E_NAME}.cpp)
  add_custom_command(OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/${kind}
    COMMAND kestrune_encipher ${arguments} ${header} ${source}
    DEPENDS kestrune_encipher ${E_FILE} ${depends}
    COMMENT "${comment}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# kestrune_embed_enciphered(<target> NAME <symbol> FILE <text file>)
# Enciphers the file at build time and adds StoredResources::<symbol> to the
# target; code includes "StoredResources/<symbol>.h" and deciphers it with
# decipherResource() and the key of builtinKeyStore().
function(kestrune_embed_enciphered target)
  kestrune_embed_file(${target} StoredResources ${ARGN})
endfunction()

# kestrune_embed_shader(<target> NAME <symbol> FILE <shader file>)
# Embeds the file's text as it stands, not enciphered, and adds
# Shaders::<symbol> (a null-terminated char array) to the target; code
# includes "Shaders/<symbol>.h".
function(kestrune_embed_shader target)
  kestrune_embed_file(${target} Shaders ${ARGN})
endfunction()

# kestrune_embed_shaders(<target> <folder>)
# Embeds every .frag, .vert and .glsl file of <folder>/shaders, each named by
# its file name: shaders/Gain.frag becomes Shaders::GainFrag.
function(kestrune_embed_shaders target folder)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/shaders/*.frag ${folder}/shaders/*.vert
    ${folder}/shaders/*.glsl)
  foreach(file IN LISTS files)
    get_filename_component(stem ${file} NAME_WLE)
    get_filename_component(extension ${file} LAST_EXT)
    string(SUBSTRING ${extension} 1 1 first)
    string(SUBSTRING ${extension} 2 -1 rest)
    string(TOUPPER ${first} first)
    set(symbol ${stem}${first}${rest})
    get_property(taken GLOBAL PROPERTY KESTRUNE_SHADER_${symbol})
    if(taken)
      message(FATAL_ERROR "Shaders::${symbol} is both ${taken} and ${file}: rename one")
    endif()
    set_property(GLOBAL PROPERTY KESTRUNE_SHADER_${symbol} ${file})
    kestrune_embed_shader(${target} NAME ${symbol} FILE ${file})
  endforeach()
endfunction()
