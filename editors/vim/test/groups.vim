" For the test suite: writes the buffer's file type, then every word of the
" buffer with its line, column, syntax item and highlight group (links
" followed), one a line and separated by tabs, to the file g:vistac_out.
let s:lines = ['filetype ' . &filetype]
for s:lnum in range(1, line('$'))
  let s:text = getline(s:lnum)
  let s:start = 0
  while 1
    let s:word = matchstrpos(s:text, '[^ \t]\+', s:start)
    if s:word[1] < 0
      break
    endif
    let s:id = synID(s:lnum, s:word[1] + 1, 1)
    let s:item = synIDattr(s:id, 'name') . "\t" . synIDattr(synIDtrans(s:id), 'name')
    call add(s:lines, s:lnum . "\t" . (s:word[1] + 1) . "\t" . s:word[0] . "\t" . s:item)
    let s:start = s:word[2]
  endwhile
endfor
call writefile(s:lines, g:vistac_out)
qall!
