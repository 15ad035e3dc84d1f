" For the test suite: reads the compiler's messages in g:vistac_errors with
" the error format of compiler/vistac.vim and writes each valid entry (line,
" type, number, text and the name of its file, if it names one), one a line and
" separated by tabs, to the file g:vistac_out.
compiler vistac
execute 'cgetfile ' . fnameescape(g:vistac_errors)
let s:lines = []
for s:entry in getqflist()
  if s:entry.valid
    let s:file = s:entry.bufnr ? fnamemodify(bufname(s:entry.bufnr), ':t') : ''
    call add(s:lines, s:entry.lnum . "\t" . s:entry.type . "\t" . s:entry.nr . "\t" . s:entry.text . "\t" . s:file)
  endif
endfor
call writefile(s:lines, g:vistac_out)
qall!
