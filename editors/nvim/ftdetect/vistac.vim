" VISTAC scenery sources.
autocmd BufRead,BufNewFile *.vsc setfiletype vistac
