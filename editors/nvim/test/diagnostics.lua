-- For the test suite: waits (at most ten seconds) for the diagnostics the
-- client received for the current buffer and writes them, one a line and
-- separated by tabs (line from 1, severity, code, message), to the file
-- g:vistac_out.
vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)
local lines = {}
for _, d in ipairs(vim.diagnostic.get(0)) do
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code) or ''
  table.insert(lines, string.format('%d\t%d\t%s\t%s', d.lnum + 1, d.severity, code, d.message))
end
table.sort(lines)
vim.fn.writefile(lines, vim.g.vistac_out)
vim.cmd('qall!')
