-- Starts the language server vistac-lsp for VISTAC sources with Neovim's
-- built-in client (Neovim 0.7 and later): one client for every source,
-- started with the first one.
--
--   set runtimepath+=/path/to/editors/nvim
--   lua require('vistac').setup({ cmd = { 'vistac-lsp' }, include_path = { 'objects' }, warnings = true })
local M = {}

M.config = { cmd = { 'vistac-lsp' }, include_path = {}, warnings = true }

local client_id = nil

-- The settings as the server reads them (vistac.includePath, vistac.warnings).
local function settings()
  return { vistac = { includePath = M.config.include_path, warnings = M.config.warnings } }
end

-- Attaches the buffer to the client, starting the client if none runs.
function M.attach(bufnr)
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    client_id = vim.lsp.start_client({
      name = 'vistac',
      cmd = M.config.cmd,
      root_dir = vim.fn.getcwd(),
      init_options = settings(),
      settings = settings(),
    })
  end
  if client_id ~= nil then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
end

-- Takes the options and attaches every VISTAC buffer from now on.
function M.setup(options)
  M.config = vim.tbl_extend('force', M.config, options or {})
  local group = vim.api.nvim_create_augroup('vistac_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'vistac',
    callback = function(args) M.attach(args.buf) end,
  })
end

return M
