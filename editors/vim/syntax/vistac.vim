" Vim syntax file: VISTAC scenery sources (*.vsc). A keyword counts only as
" the first word of its line, in its exact letter case; a word that begins
" with ';' starts a comment, a ';' inside a word does not. The name of an
" Area and the text of a Description are the rest of their line, from the
" second character after the keyword, whether or not the line is indented.
" Written by vistac_keywords (tools/keywords) from the statement tables in
" common/records.h; edit those and refresh it: build/vistac_keywords .
if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim
syn case match

" Parameters: numbers, positions and altitudes, jump tags, and the words that
" polygons and runway sub-statements take.
syn match vistacNumber "\%(^\|[ \t]\)\zs[-+]\=\d\+\%(\.\d*\)\=\ze\%([ \t]\|$\)"
syn match vistacPosition "\%(^\|[ \t]\)\zs[0-9.]\+[dmsf][0-9.dmsfNSEW]*\ze\%([ \t]\|$\)"
syn match vistacTagName "\%([ \t]\)\zs:[^ \t]\+"
syn match vistacWord "\%([ \t]\)\zs\%(auto\|-auto\|Near\|Far\|HIRL\|On\|Off\|CenterLine\|Mud\|Concrete\|Asphalt\|Grass\|REIL\|flash\|MALSF\|MALSR\|ALSF-1\|ALSF-2\|running\|ICAO3\|none\)\ze\%([ \t]\|$\)"
syn match vistacComment "\%(^\|[ \t]\)\zs;.*$" contains=@Spell

" The first word of a line: a statement, ':' that opens an object, a jump
" tag that marks its place, or the '/' that closes a list or a runway.

" Top-level statements.
syn match vistacStatement "^[ \t]*\zs\%(ID\|MaxNorth\|MinNorth\|MaxEast\|MinEast\|Section\)\ze\%([ \t]\|$\)"
" Structure of the sections.
syn match vistacStatement "^[ \t]*\zs\%(LatRange\|EndSec\|EOR\|Area\|EndArea\|Setup\|Description\|Block\)\ze\%([ \t]\|$\)"
" Object commands, first table.
syn match vistacStatement "^[ \t]*\zs\%(Stop\|FarJump\|FarJump05\|FarJump08\|FarJump0B\|Surface\|MoveTo\|LineTo\|EndLine\|EndSurface\|Jump\|MoveToPt\|DrawToPt\|EndDraw\|Call16\|Bitmap\|Palette\|Points\|VecPoly\|TexPoly\|TexPoly7a\|Return\|Call\|VarRangeJump\|VecRangeJump\|SetVar\|Link\)\ze\%([ \t]\|$\)"
" Object commands, second table.
syn match vistacStatement "^[ \t]*\zs\%(TextureWindow\|VecPoints\|ShadedPoly\|RefPoint\|Brightness\|PerspectiveCall\|Perspective\|RotatedCall\|DotLine\|Dot\|ConcavePoly\|JumpOnVarNot\|3DPoly\|ShadowCall\|Runway\|Building\|ShadedColor\|LineColor\|SurfaceColor\|RunwayCall\|Binary\|TexPolyShading\|RoadMoveTo\|RoadLineTo\|RoadMoveTo2\|RoadLineTo2\|TaxiMoveTo\|TaxiLineTo\|RefPoint77\)\ze\%([ \t]\|$\)"
" Runway sub-statements.
syn match vistacStatement "^[ \t]*\zs\%(Length\|Width\|Markers\|EdgeLight\|DisplacedThreshold\|ThresholdLights\|ApproachLights\|Strobes\|VASI\|VASISlope\|VASIOffsetX\|VASIOffsetY\|VASISpace\)\ze\%([ \t]\|$\)"
syn match vistacStatement "^[ \t]*\zs:\ze\%([ \t]\|$\)"
syn match vistacLabel "^[ \t]*\zs:[^ \t]\+"
syn match vistacClose "^[ \t]*\zs/[^ \t]*"
syn match vistacText "\%(^[ \t]*\%(Area\|Description\)[ \t]\)\@<=.*$"

hi def link vistacStatement Statement
hi def link vistacLabel Label
hi def link vistacTagName Identifier
hi def link vistacClose Delimiter
hi def link vistacText String
hi def link vistacNumber Number
hi def link vistacPosition Number
hi def link vistacWord Constant
hi def link vistacComment Comment

let b:current_syntax = "vistac"
let &cpo = s:cpo_save
unlet s:cpo_save
