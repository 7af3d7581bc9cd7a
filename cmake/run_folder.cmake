# Lays out the run folder of the programs (cmake -P, at build time): its game.INI, written
# only when missing (the program writes its settings back into it), the include file of the
# preloaded sample banks, the link Server to the built server libraries and the link to the
# movie library. Sound and music
# are switched on only when the data set has sample banks and music; the volumes are audible
# and the town music pauses two minutes between tracks.
#   -DRUN_DIR=... -DGAMEDATA=... (ends with /) -DSERVER_DIR=... -DMOVIE_LIB=...
if(NOT EXISTS "${RUN_DIR}/game.INI")
  file(GLOB _banks "${GAMEDATA}sfx/*.sbf")
  file(GLOB _music "${GAMEDATA}msx/*.mp3" "${GAMEDATA}msx/*/*.mp3")
  set(_sfx 0)
  set(_msx 0)
  if(_banks)
    set(_sfx 1)
  endif()
  if(_music)
    set(_msx 1)
  endif()
  file(WRITE "${RUN_DIR}/game.INI"
    "[General]\r\nGfxPath=${GAMEDATA}\r\nGamePath=${GAMEDATA}\r\nMoviePath=${GAMEDATA}movie/\r\nBildmodus=DIRECTWINDOW\r\n"
    "Language=english\r\nStadt=Augsburg\r\n[Sound]\r\nsfx=${_sfx}\r\nmsx=${_msx}\r\n"
    "master_vol=127\r\nsfx_vol=110\r\nmsx_vol=90\r\nspeech_vol=127\r\nmsx_freq=2\r\n")
endif()
# The include file of the banks preloaded at start: the spoken news of the message boxes.
if(NOT EXISTS "${RUN_DIR}/include_sfx.ini")
  file(WRITE "${RUN_DIR}/include_sfx.ini" "// Sample banks preloaded at start, one #include \"name.sbf\" a line.\r\n"
    "#include \"sprache\\NACHRICHTEN.sbf\"\r\n")
endif()
if(NOT EXISTS "${RUN_DIR}/Server")
  file(CREATE_LINK "${SERVER_DIR}" "${RUN_DIR}/Server" SYMBOLIC)
endif()
if(MOVIE_LIB AND NOT EXISTS "${RUN_DIR}/moveolvit.so")
  file(CREATE_LINK "${MOVIE_LIB}" "${RUN_DIR}/moveolvit.so" SYMBOLIC)
endif()
