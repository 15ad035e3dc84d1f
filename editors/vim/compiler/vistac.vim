" Vim compiler file: the VISTAC scenery compiler. ':make' checks the current
" source with --check and reads its file:line diagnostics; the error format
" also reads the compiler's own console lines ("Error at Line n : ..."),
" which name no file and so stand for the current one. The code behind a
" diagnostic (" [E104]") becomes the entry's number.
if exists("current_compiler")
  finish
endif
let current_compiler = "vistac"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=vistac\ --check\ --diagnostics=gnu\ --\ %:S
" The console's lines begin with a carriage return and end with one before
" the line feed: [^ -~] takes them.
let s:formats = [
      \ '%f:%l: %trror: %m [E%n]',
      \ '%f:%l: %tarning: %m [W%n]',
      \ '%f: %trror: %m [E%n]',
      \ '%f:%l: %trror: %m',
      \ '%f:%l: %tarning: %m',
      \ '%f: %trror: %m',
      \ '%*[^ -~]%trror at Line %l : %m%*[^ -~]',
      \ '%*[^ -~]%tarning at Line %l : %m%*[^ -~]',
      \ '%trror at Line %l : %m',
      \ '%tarning at Line %l : %m',
      \ '%-G%.%#',
      \ ]
execute 'CompilerSet errorformat=' . escape(join(s:formats, ','), ' \|"')
unlet s:formats

let &cpo = s:cpo_save
unlet s:cpo_save
