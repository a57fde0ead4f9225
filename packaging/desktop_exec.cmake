# desktop_exec(OUT PATH): PATH as a menu entry's Exec line writes the program
# it runs, as the Desktop Entry specification quotes it. A path with anything
# but letters, digits and / . _ + , = @ : - goes in double quotes, with " ` $
# and \ escaped in them; then, as in any value of the file, \ is doubled, and
# % is written %%.
function(desktop_exec out path)
  set(word "${path}")
  if(word MATCHES "[^A-Za-z0-9/._+,=@:-]")
    string(REPLACE "\\" "\\\\" word "${word}")
    string(REPLACE "\"" "\\\"" word "${word}")
    string(REPLACE "`" "\\`" word "${word}")
    string(REPLACE "$" "\\$" word "${word}")
    set(word "\"${word}\"")
  endif()
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "%" "%%" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()
