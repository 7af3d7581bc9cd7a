# The declaration check: no source file makes a symbol weak (a stand-in that the real body
# replaces at link time, or never does), and no .cpp file declares at file scope a function
# that it does not define (another file's function, redeclared where its header belongs).
# Called once at configuration over the source folders; a fault stops the configuration.
# As a script it checks one folder: cmake -DROOT=<folder> -P check_declarations.cmake, which
# fails with the same message.

set(_VOBRA_WEAK "__attribute__[ \t]*\\(\\([ \t]*(__)?weak|\\[\\[[ \t]*gnu::weak|#[ \t]*pragma[ \t]+weak")
# A declaration at the start of a line: a type, the name, the parameter list and a semicolon
# (the list may run over lines); no '=' or brace before it, so no variable or statement.
set(_VOBRA_DECL "\n[A-Za-z_][^\n;{}()=#\"]*[ \t*&]([A-Za-z_][A-Za-z0-9_]*)\\(([^;{}()]|\\([^;{}()]*\\))*\\)[^;{}=\"]*;")

# The faults of one file, appended to the list named by out.
function(_vobra_check_file root file out)
  file(READ ${file} _content)
  file(RELATIVE_PATH _name ${root} ${file})
  set(_faults ${${out}})
  if(_content MATCHES "${_VOBRA_WEAK}")
    list(APPEND _faults "${_name} makes a symbol weak")
  endif()
  if(file MATCHES "\\.cpp$")
    set(_content "\n${_content}")
    string(REGEX MATCHALL "${_VOBRA_DECL}" _decls "${_content}")
    # Each match ends at its semicolon, which the list takes as a separator.
    foreach(_decl IN LISTS _decls)
      if(NOT _decl)
        continue()
      endif()
      string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" _call "${_decl}")
      string(REGEX REPLACE "\\($" "" _fn "${_call}")
      if(_fn MATCHES "^(return|else|delete|new|throw|case|goto|typedef|using|static_assert|sizeof|decltype|operator)$")
        continue()
      endif()
      # A variable made with arguments: values (literals, operators, a lone name) in place
      # of parameters.
      string(REGEX REPLACE "^[^(]*\\((.*)\\)[^)]*$" "\\1" _params "${_decl}")
      string(STRIP "${_params}" _params)
      if(_params MATCHES "['\"]|(^|[ ,(])[0-9]|[ \t][-+*/%][ \t]" OR
         (_params AND NOT _params MATCHES "[ \t\n*&]"))
        continue()
      endif()
      # Defined here: the name at the start of a line's head, its parameters and a body.
      if(NOT _content MATCHES "\n[A-Za-z_][^\n;{}()=#\"]*[ \t*&:]${_fn}\\(([^;{}()]|\\([^;{}()]*\\))*\\)[^;{}=]*{")
        list(APPEND _faults "${_name} declares ${_fn}, a function of another file: include its header")
      endif()
    endforeach()
  endif()
  set(${out} ${_faults} PARENT_SCOPE)
endfunction()

# The faults below the folders given (relative to root), or none.
function(vobra_declaration_faults root folders out)
  set(_faults "")
  foreach(_dir IN LISTS folders)
    file(GLOB_RECURSE _files ${root}/${_dir}/*.cpp ${root}/${_dir}/*.h ${root}/${_dir}/*.c)
    foreach(_file IN LISTS _files)
      _vobra_check_file(${root} ${_file} _faults)
    endforeach()
  endforeach()
  set(${out} ${_faults} PARENT_SCOPE)
endfunction()

function(vobra_check_declarations root folders)
  vobra_declaration_faults(${root} "${folders}" _faults)
  if(_faults)
    list(REMOVE_DUPLICATES _faults)
    list(JOIN _faults "\n  " _text)
    message(FATAL_ERROR "Declaration check failed:\n  ${_text}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND ROOT)
  vobra_check_declarations(${ROOT} ".")
endif()
