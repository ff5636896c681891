# Writes a UTF-8 text the way Windows' Notepad of any age reads it: a byte-order mark first and
# CR LF at every line's end.
#   cmake -DIN=LEIA-ME.txt -DOUT=build/LEIA-ME.txt -P WindowsText.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE "${OUT}" "${bom}${text}")
